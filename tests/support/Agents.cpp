#include "Agents.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <json/reader.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "JsonText.h"
#include "Snmprec.h"

// Declared outside the namespace, so that it names the C library's variable and not a new one in
// lvc_test.
extern char** environ;

namespace lvc_test {

namespace {

using Clock = std::chrono::steady_clock;

// The test process itself reads no MIB files either, whatever net-snmp call
// a test makes first; set before any thread starts.
[[maybe_unused]] const bool kNoMibFiles = [] { return setenv("MIBS", "", 1) == 0; }();

// Tries with a fresh port after an agent died early; an agent that stays up but does not answer
// gets no second try.
constexpr int kStartAttempts = 3;
// Counted anew for each attempt.
constexpr std::chrono::seconds kStartDeadline{30};
// How long SIGTERM may take before stopPid turns to SIGKILL.
constexpr std::chrono::seconds kStopDeadline{5};

// A file that cannot be opened gives an empty string, so the error messages built from an agent's
// log still go out when there is no log.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The environment of this process with MIBS emptied.
std::vector<std::string> agentEnvironment(const std::vector<std::string>& extra) {
    // The inherited entries are left out instead of being followed by a second one, because a
    // lookup in an environment with duplicates usually finds the first. The compared text includes
    // the equals sign, so a variable such as MIBSX stays.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "MIBS=", 5) != 0 && std::strncmp(*e, "MIBDIRS=", 8) != 0)
            env.emplace_back(*e);
    env.emplace_back("MIBS=");
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The result points into `texts`, which must outlive it and stay unchanged. The closing null is
// the end mark that execve needs.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(&t[0]);
    out.push_back(nullptr);
    return out;
}

// The program's path as execvp would find it, looked up before fork: the
// child of a threaded process may only make async-signal-safe calls.
std::string programPath(const std::string& name) {
    // As with execvp, a name with a slash is taken as it is: /usr/sbin/snmpd skips the search,
    // python3 goes through it.
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry in PATH means the current directory: with "/usr/bin::/opt", the second
        // candidate for python3 is "./python3".
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    throw std::runtime_error("cannot start " + name + ": not found in PATH");
}

// Closes every descriptor above standard error; only async-signal-safe
// calls, for the child of a fork. `limit` was found before the fork.
void closeInheritedDescriptors(int limit) {
#ifdef SYS_close_range
    // The range includes both ends, from 3 to the highest possible number. A kernel without the
    // call returns an error, and the loop below does the work instead.
    if (syscall(SYS_close_range, 3U, ~0U, 0U) == 0) return;
#endif
    for (int fd = 3; fd < limit; ++fd) close(fd);
}

// The agent gets SIGTERM when the thread that started it ends, so that it
// does not outlive a test process that crashed. It keeps that signal only as
// long as its credentials stay the same (see startSnmpsim). It holds none of
// the test process's descriptors: a pipe that a crashed test's parent reads
// to its end (ctest's, a death test's) must not stay open in an agent.
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env,
            const std::string& output) {
    // Everything that allocates memory or may throw happens before the fork: the path, both
    // pointer arrays and the descriptor limit. `argv` and `env` are taken by value because the
    // arrays need writable strings that last until execve.
    const std::string program = programPath(argv[0]);
    std::vector<char*> args = pointers(argv);
    std::vector<char*> envp = pointers(env);
    const pid_t parent = getpid();
    const long openMax = sysconf(_SC_OPEN_MAX);
    // Bounds the fallback loop: a limit of 1024 is used as it is, while 1048576, or -1 for no
    // fixed limit, becomes 65536.
    const int descriptorLimit = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(errno));
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        // Append mode lets later attempts and a restarted agent add to the same log instead of
        // overwriting what an earlier process wrote.
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // The child leaves with _exit, which runs neither the exit handlers nor the stream flushes
        // it inherited from the test process.
        if (in < 0 || out < 0) _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        // Must come after the dup2 calls, since `in` and `out` are normally among the descriptors
        // closed here.
        closeInheritedDescriptors(descriptorLimit);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent ended before prctl took effect, no signal will come any more. The child
        // then has another parent, which this comparison detects, and it ends itself.
        if (getppid() != parent) _exit(127);
        execve(program.c_str(), args.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// A true result also reaps the child, so it comes once for each process: afterwards the pid is no
// longer ours and must not be signalled. While the child runs, waitpid returns 0.
bool exited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

void stopPid(pid_t pid) {
    // kill takes 0 and negative numbers as process groups or, for -1, every process it may signal,
    // so the -1 that stop() leaves behind must not get through.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + kStopDeadline;
    while (Clock::now() < deadline) {
        if (exited(pid)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    int status = 0;
    // Blocks until the killed child is reaped, so that no zombie stays behind.
    waitpid(pid, &status, 0);
}

}  // namespace

std::string makeWorkDir() {
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X
    // characters.
    char path[] = "/tmp/lvc-agent-XXXXXX";
    if (mkdtemp(path) == nullptr)
        throw std::runtime_error("cannot create a directory for an agent");
    chmod(path, 0755);  // readable for an agent that runs as another user
    return path;
}

// Takes the command as a function of the port because each attempt may use another one. An attempt
// ends in one of three ways: an answer hands process and directory to the returned object, an
// early death leads to the next attempt, and a missed deadline stops the process and throws.
std::unique_ptr<AgentProcess> startAgent(const std::string& what, const std::string& workDir,
                                         const CommandFor& command,
                                         const std::vector<std::string>& extraEnv,
                                         const std::string& community, int fixedPort) {
    const std::string output = workDir + "/output.log";
    std::string lastOutput;
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        const int port = fixedPort != 0 ? fixedPort : freeUdpPort();
        const pid_t pid = spawn(command(port), agentEnvironment(extraEnv), output);
        const std::string address = "127.0.0.1:" + std::to_string(port);
        const auto deadline = Clock::now() + kStartDeadline;
        bool died = false;
        while (Clock::now() < deadline) {
            if (agentAnswers(address, community, 200))
                return std::make_unique<AgentProcess>(pid, port, workDir, output);
            if (exited(pid)) {
                died = true;
                break;
            }
            // A closed port answers at once with an ICMP error: poll, don't spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Read before the directory is removed, because the exception carries this text.
        lastOutput = readFile(output);
        if (died && fixedPort == 0) continue;  // most likely the port was taken meanwhile
        // A second try on a fixed port would meet the same obstacle, so the loop ends here.
        if (died) break;
        stopPid(pid);
        std::filesystem::remove_all(workDir);
        throw std::runtime_error(what + " did not answer within " +
                                 std::to_string(kStartDeadline.count()) + " s:\n" + lastOutput);
    }
    // Reached when the process died, either in every attempt or on a fixed port. It has been
    // reaped already, so there is nothing to stop.
    std::filesystem::remove_all(workDir);
    throw std::runtime_error(what + " did not start:\n" + lastOutput);
}

namespace {

// The returned string is a copy, which matters because the entry is static storage that a later
// getpwuid call may overwrite.
std::string userName(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    if (entry == nullptr) throw std::runtime_error("no user name for uid " + std::to_string(uid));
    return entry->pw_name;
}

std::string groupName(gid_t gid) {
    const group* entry = getgrgid(gid);
    if (entry == nullptr) throw std::runtime_error("no group name for gid " + std::to_string(gid));
    return entry->gr_name;
}

// Maps an snmprec tag, the decimal number of the ASN.1 type, to the word an override line takes.
// Other tags throw, for example 67 (TimeTicks), and startSnmpd then fails before any process is
// started.
std::string snmpdType(const SnmprecRow& row) {
    if (row.tag == "2") return "integer";
    if (row.tag == "4") return "octet_str";
    if (row.tag == "5") return "null";
    if (row.tag == "6") return "object_id";
    if (row.tag == "65") return "counter";
    if (row.tag == "66") return "uinteger";
    throw std::runtime_error("snmpd cannot serve type " + row.tag + " of " + oidText(row.name));
}

// snmpd in the foreground with its own configuration only, on loopback.
CommandFor snmpdCommand(const std::string& conf) {
    // Captures a copy of the path, since startAgent may call the function several times. With -f
    // snmpd stays in the foreground and keeps the pid that spawn returned; if it went to the
    // background, that pid would end and count as a failed start.
    return [conf](int port) {
        return std::vector<std::string>{"/usr/sbin/snmpd",
                                        "-f",
                                        "-Lo",
                                        "-C",
                                        "-c",
                                        conf,
                                        "-M",
                                        "/dev/null",
                                        "udp:127.0.0.1:" + std::to_string(port)};
    };
}

// Puts a backslash before quotes and backslashes, so that a"b is written as "a\"b" and the value
// stays one token in snmpd.conf.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

AgentProcess::AgentProcess(pid_t pid, int port, std::string workDir, std::string outputFile)
    : pid_(pid), port_(port), workDir_(std::move(workDir)), outputFile_(std::move(outputFile)) {}

// The process goes first, so that it cannot write into a directory being removed. The error code
// keeps remove_all from throwing out of a destructor.
AgentProcess::~AgentProcess() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(workDir_, ignored);
}

// Ends a process still held before taking over the new one; after an earlier stop() that step does
// nothing.
void AgentProcess::adopt(pid_t pid) {
    stop();
    pid_ = pid;
}

void AgentProcess::stop() {
    stopPid(pid_);
    // Forgets the pid, which the system may give to another process once the child is reaped.
    pid_ = -1;
}

std::string AgentProcess::address() const { return "127.0.0.1:" + std::to_string(port_); }

std::string AgentProcess::output() const { return readFile(outputFile_); }

// Reads the log from the start on each call, so a test can poll it while the agent runs. A line
// that does not parse, such as one still being written, is left out and can appear in a later
// call.
std::vector<Json::Value> AgentProcess::requests() const {
    std::vector<Json::Value> out;
    std::ifstream in(workDir_ + "/requests.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        if (std::optional<Json::Value> value = tryParseJson(line)) out.push_back(*value);
    }
    return out;
}

std::vector<Json::Value> AgentProcess::walkRequests() const {
    std::vector<Json::Value> out;
    for (const Json::Value& request : requests())
        if (request["pdu"].asString() != "get") out.push_back(request);
    return out;
}

std::string cabinetDataFile() { return LVC_SOURCE_DIR "/sim/cabinet.snmprec"; }

// Binding to port 0 lets the kernel choose, and getsockname tells which port it chose. The socket
// is closed before the return because the agent has to bind the port itself; another process may
// take it in between, which is why startAgent tries again with a new one.
int freeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) throw std::runtime_error("no UDP socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        throw std::runtime_error("cannot find a free UDP port");
    }
    close(fd);
    return ntohs(addr.sin_port);
}

// Written by hand rather than through net-snmp: a test process that used
// net-snmp before its first device would be a host that did, and the device
// would take the library as such a host leaves it.
bool agentAnswers(const std::string& address, const std::string& community, int timeoutMs) {
    const std::size_t colon = address.rfind(':');
    sockaddr_in to{};
    to.sin_family = AF_INET;
    if (colon == std::string::npos || community.size() > 64 ||
        inet_pton(AF_INET, address.substr(0, colon).c_str(), &to.sin_addr) != 1)
        return false;
    to.sin_port = htons(static_cast<std::uint16_t>(std::stoi(address.substr(colon + 1))));
    // A v2c GET of sysName.0; every length fits one byte.
    const std::vector<unsigned char> varbind = {0x30, 0x0e, 0x30, 0x0c, 0x06, 0x08, 0x2b, 0x06,
                                                0x01, 0x02, 0x01, 0x01, 0x05, 0x00, 0x05, 0x00};
    std::vector<unsigned char> pdu = {0xa0, 0,    0x02, 0x01, 0x2a, 0x02,
                                      0x01, 0x00, 0x02, 0x01, 0x00};
    pdu.insert(pdu.end(), varbind.begin(), varbind.end());
    pdu[1] = static_cast<unsigned char>(pdu.size() - 2);
    std::vector<unsigned char> body = {0x02, 0x01, 0x01, 0x04,
                                       static_cast<unsigned char>(community.size())};
    body.insert(body.end(), community.begin(), community.end());
    body.insert(body.end(), pdu.begin(), pdu.end());
    std::vector<unsigned char> message = {0x30, static_cast<unsigned char>(body.size())};
    message.insert(message.end(), body.begin(), body.end());

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool answered = false;
    if (sendto(fd, message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof(to)) == static_cast<ssize_t>(message.size())) {
        pollfd polled{fd, POLLIN, 0};
        unsigned char answer[2048];
        answered = poll(&polled, 1, timeoutMs) == 1 && recv(fd, answer, sizeof(answer), 0) > 0;
    }
    close(fd);
    return answered;
}

std::unique_ptr<AgentProcess> startSnmpsim(const std::string& snmprecFile,
                                           const std::string& community,
                                           const std::vector<std::string>& optionsFile) {
    const std::string dir = makeWorkDir();
    const std::string options = dir + "/options";
    if (!optionsFile.empty()) {
        std::ofstream out(options);
        for (const std::string& line : optionsFile) out << line << '\n';
        if (!out) throw std::runtime_error("cannot write " + options);
        chmod(options.c_str(), 0600);
    }
    const std::string data = dir + "/data";
    const std::string cache = dir + "/cache";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(cache);
    chmod(data.c_str(), 0755);
    chmod(cache.c_str(), 0777);
    std::filesystem::copy_file(snmprecFile, data + "/" + community + ".snmprec");
    chmod((data + "/" + community + ".snmprec").c_str(), 0644);
    const std::string user = userName(geteuid());
    const std::string group = groupName(getegid());
    return startAgent(
        "snmpsimd", dir,
        [=](int port) {
            std::vector<std::string> argv{
                "snmpsimd", "--data-dir=" + data, "--cache-dir=" + cache,
                "--agent-udpv4-endpoint=127.0.0.1:" + std::to_string(port),
                "--logging-method=stderr"};
            if (!optionsFile.empty()) argv.emplace_back("--args-from-file=" + options);
            // Started by root, snmpsim insists on a user and group to change
            // to. Naming the ones it runs as keeps its credentials as they
            // are, and so its parent-death signal, which a change of user
            // would clear: the agent then ends with a crashed test process.
            if (geteuid() == 0) {
                argv.emplace_back("--process-user=" + user);
                argv.emplace_back("--process-group=" + group);
            }
            return argv;
        },
        {}, community);
}

std::unique_ptr<AgentProcess> startSnmpd(const std::string& snmprecFile,
                                         const std::string& community,
                                         const std::vector<std::string>& extraConfig) {
    const std::string dir = makeWorkDir();
    const std::string conf = dir + "/snmpd.conf";
    {
        // The inner block closes the file, and so writes out what is buffered, before snmpd is
        // started and reads it.
        std::ofstream out(conf);
        out << "rocommunity " << community << " 127.0.0.1\n";
        for (const std::string& line : extraConfig) out << line << '\n';
        for (const SnmprecRow& row : readSnmprec(snmprecFile)) {
            // A row with tag 2 and value 5 becomes "override", the OID with a leading dot,
            // "integer" and 5. Strings are quoted because they may contain spaces.
            out << "override ." << oidText(row.name) << ' ' << snmpdType(row) << ' '
                << (row.tag == "4" ? quoted(row.value) : row.value) << '\n';
        }
        if (!out) throw std::runtime_error("cannot write " + conf);
    }
    // snmpd keeps its persistent state here instead of in the system's directory, so agents do not
    // share it and it goes away with the work directory.
    std::filesystem::create_directories(dir + "/persist");
    return startAgent("snmpd", dir, snmpdCommand(conf), {"SNMP_PERSISTENT_DIR=" + dir + "/persist"},
                      community);
}

// snmpd's persistent file with each line that starts with `key` replaced by `replacement`.
void rewritePersistentLines(const std::string& file, const std::string& key,
                            const std::string& replacement) {
    std::string text;
    {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            text += (line.rfind(key, 0) == 0 ? replacement : line) + '\n';
        }
    }
    std::ofstream out(file, std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + file);
}

void restartSnmpd(AgentProcess& agent, const std::string& community, long boots) {
    const int port = agent.port();
    agent.stop();
    const std::string dir = agent.workDir();
    const std::string output = dir + "/output.log";
    const std::string persistent = dir + "/persist/snmpd.conf";
    // snmpd counts a boot as it starts.
    if (boots > 0)
        rewritePersistentLines(persistent, "engineBoots ",
                               "engineBoots " + std::to_string(boots - 1));
    // Another process may hold the port for a moment after the agent let it
    // go (a client's ephemeral socket): a few attempts, each bounded.
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        // Named with -c, as -C would have it skip the file that keeps its engine id.
        const pid_t pid =
            spawn(snmpdCommand(dir + "/snmpd.conf," + persistent)(port),
                  agentEnvironment({"SNMP_PERSISTENT_DIR=" + dir + "/persist"}), output);
        agent.adopt(pid);
        const std::string address = agent.address();
        const auto deadline = Clock::now() + kStartDeadline;
        while (Clock::now() < deadline) {
            if (agentAnswers(address, community, 200)) return;
            if (exited(pid)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        agent.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    throw std::runtime_error("snmpd did not start again on port " + std::to_string(port) + ":\n" +
                             readFile(output));
}

void restartSnmpdAsNewEngine(AgentProcess& agent) {
    agent.stop();
    // Without its persistent file snmpd makes another engine id.
    std::filesystem::remove(agent.workDir() + "/persist/snmpd.conf");
    restartSnmpd(agent);
}

// The log path passed here is the one AgentProcess::requests() reads. The probes of startAgent are
// GETs, so they do not use up the requests that `after` lets through before the fault.
std::unique_ptr<AgentProcess> startScriptedAgent(const ScriptedAgentOptions& options) {
    const std::string dir = makeWorkDir();
    return startAgent(
        "scripted agent", dir,
        [=](int port) {
            return std::vector<std::string>{
                // The script's path is one literal joined to the source directory.
                // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
                "python3",        LVC_SOURCE_DIR "/tests/agents/scripted_agent.py",
                "--port",         std::to_string(port),
                "--data",         options.dataFile,
                "--community",    options.community,
                "--fault",        options.fault,
                "--after",        std::to_string(options.after),
                "--max-varbinds", std::to_string(options.maxVarbinds),
                "--log",          dir + "/requests.jsonl"};
        },
        {}, options.community);
}

std::unique_ptr<AgentProcess> startFaultyAgent(const std::string& fault, int after) {
    ScriptedAgentOptions options;
    options.fault = fault;
    options.after = after;
    return startScriptedAgent(options);
}

}  // namespace lvc_test
