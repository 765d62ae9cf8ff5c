// A test process that dies outright, with no destructor run, takes its agents
// with it: otherwise a crashed run leaves agents behind that hold ports and
// CPU until someone kills them by hand.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "Agents.h"

namespace {

using StartAgent = std::function<std::unique_ptr<lvc_test::AgentProcess>()>;

// Where the dying process leaves its agent's pid and directory for the test.
std::string noteFor(pid_t testProcess, const std::string& kind) {
    return ::testing::TempDir() + "lvc-agent-note-" + std::to_string(testProcess) + "-" + kind;
}

// Gone: no such process, or a zombie left for an init that has not reaped it.
bool gone(pid_t pid) {
    if (kill(pid, 0) != 0) return errno == ESRCH;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

void expectAgentEndsWithTheProcessThatStartedIt(const std::string& kind, const StartAgent& start) {
    // The dying process is a plain fork of this one, which has no other
    // thread at this point; a re-executed test binary would need the armhf
    // build's emulator to run it.
    // Set by name: the controller build's GoogleTest 1.10 has no GTEST_FLAG_SET.
    ::testing::FLAGS_gtest_death_test_style = "fast";
    const std::string note = noteFor(getpid(), kind);
    std::filesystem::remove(note);
    EXPECT_EXIT(
        {
            auto agent = start();
            {
                std::ofstream out(noteFor(getppid(), kind));
                out << agent->pid() << '\n' << agent->workDir() << '\n';
            }
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");

    pid_t pid = 0;
    std::string workDir;
    {
        std::ifstream in(note);
        in >> pid >> workDir;
    }
    std::filesystem::remove(note);
    ASSERT_GT(pid, 0) << "the process that started the " << kind << " left no note";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!gone(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(gone(pid)) << kind << " (pid " << pid << ") outlived the process that started it";
    if (!gone(pid)) kill(pid, SIGKILL);
    std::error_code ignored;
    std::filesystem::remove_all(workDir, ignored);
}

TEST(AgentLifetime, SnmpsimEndsWithAKilledTestProcess) {
    expectAgentEndsWithTheProcessThatStartedIt(
        "snmpsim", [] { return lvc_test::startSnmpsim(lvc_test::cabinetDataFile()); });
}

TEST(AgentLifetime, SnmpdEndsWithAKilledTestProcess) {
    expectAgentEndsWithTheProcessThatStartedIt(
        "snmpd", [] { return lvc_test::startSnmpd(lvc_test::cabinetDataFile()); });
}

TEST(AgentLifetime, ScriptedAgentEndsWithAKilledTestProcess) {
    expectAgentEndsWithTheProcessThatStartedIt("scripted-agent",
                                               [] { return lvc_test::startScriptedAgent(); });
}

}  // namespace
