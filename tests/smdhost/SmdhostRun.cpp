// 32-bit builds list directories with 64-bit offsets too: a file system that
// hands out large directory offsets would otherwise end the listing early.
#define _FILE_OFFSET_BITS 64

#include "SmdhostRun.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "FileText.h"

// Each object owns one scratch directory and at most one child process at a time. The methods
// share pid_: start() sets it by forking, signal() sends to it, and finish() reaps the child and
// puts it back to -1, after which another start() is allowed. The child writes its standard output
// and error to files in that directory, so a test can read them with readFile() while the run goes
// on, and finish() copies them into the result. Environment entries count only if they are set
// before start().
SmdhostRun::SmdhostRun() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/smdhost-test-XXXXXX";
    if (::mkdtemp(&pattern[0]) == nullptr) ADD_FAILURE() << "cannot make a scratch directory";
    dir_ = pattern;
}

SmdhostRun::~SmdhostRun() {
    // finish() resets pid_, so this acts only when a test left early, for example at a failed
    // ASSERT. The child is reaped before its directory is removed, so it cannot write there
    // meanwhile.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (const int fd : unreadPipe_)
        if (fd >= 0) ::close(fd);
    const std::string remove = "rm -rf '" + dir_ + "'";
    if (std::system(remove.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
}

void SmdhostRun::writeFile(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << "cannot write " << path(name);
    out.close();
    // Readable by its owner only, as a file that holds a community or a
    // passphrase must be; a test that wants another mode sets it.
    ASSERT_EQ(::chmod(path(name).c_str(), 0600), 0) << path(name);
}

std::string SmdhostRun::readFile(const std::string& name) const {
    return lvc_test::fileText(path(name));
}

std::vector<std::string> SmdhostRun::files() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir_.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void SmdhostRun::setEnvironment(const std::string& name, const std::string& value) {
    environment_.push_back(name + "=" + value);
}

void SmdhostRun::start(const std::vector<std::string>& args) {
    ASSERT_EQ(pid_, -1) << "one run at a time";
    std::vector<std::string> argv;
    if (*LVC_SMDHOST_EMULATOR != '\0') argv.push_back(LVC_SMDHOST_EMULATOR);
    argv.push_back(LVC_SMDHOST_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // execve takes pointers into argv's own strings, so argv must not change or go out of scope
    // from here on.
    for (std::string& a : argv) cargv.push_back(&a[0]);
    cargv.push_back(nullptr);
    std::vector<std::string> env = environment_;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // The name keeps its '=', so an override PATH=x replaces the inherited PATH=... but leaves
        // PATHEXT=... alone.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(environment_.begin(), environment_.end(),
                         [&](const std::string& mine) { return mine.rfind(name, 0) == 0; }))
            env.push_back(entry);
    }
    std::vector<char*> cenv;
    for (std::string& e : env) cenv.push_back(&e[0]);
    cenv.push_back(nullptr);
    // Built before the fork, because the child must not allocate memory.
    const std::string out = path("stdout"), err = path("stderr");

    if (unreadErrors_) {
        // O_CLOEXEC closes both original ends at exec; the copy that dup2 makes as descriptor 2
        // does not carry the flag and stays open.
        ASSERT_EQ(::pipe2(unreadPipe_, O_CLOEXEC), 0);
        ::fcntl(unreadPipe_[1], F_SETPIPE_SZ, 4096);
    }
    pid_ = ::fork();
    ASSERT_GE(pid_, 0) << "fork failed";
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = unreadErrors_ ? unreadPipe_[1]
                                    : ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A failed set-up or exec shows up in the test as exit code 127. _exit skips the exit
        // handlers and stream buffers the child inherited from the test.
        if (o < 0 || e < 0 || ::chdir(dir_.c_str()) != 0) ::_exit(127);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::execve(cargv[0], cargv.data(), cenv.data());
        ::_exit(127);
    }
    // The parent keeps only the read end. While that is open, a write to the full pipe blocks
    // instead of failing with EPIPE.
    if (unreadPipe_[1] >= 0) {
        ::close(unreadPipe_[1]);
        unreadPipe_[1] = -1;
    }
}

void SmdhostRun::signal(int sig) const {
    if (pid_ > 0) ::kill(pid_, sig);
}

SmdhostResult SmdhostRun::finish(std::chrono::seconds limit) {
    SmdhostResult result;
    // Without a started run the result keeps its defaults: exit code -1 and empty texts.
    if (pid_ <= 0) return result;
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        // WNOHANG makes this a poll, so the limit can be enforced; a plain waitpid would hang
        // along with the child.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        if (std::chrono::steady_clock::now() >= until) {
            ADD_FAILURE() << "smdhost did not end within " << limit.count() << " s; killed";
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Once reaped, the pid may be given to another process, so signal() and the destructor must no
    // longer use it.
    pid_ = -1;
    if (unreadPipe_[0] >= 0) {
        ::close(unreadPipe_[0]);
        unreadPipe_[0] = -1;
    }
    // After death by a signal WIFEXITED is false and exitCode stays -1.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = readFile("stdout");
    result.err = readFile("stderr");
    return result;
}

SmdhostResult SmdhostRun::run(const std::vector<std::string>& args, std::chrono::seconds limit) {
    start(args);
    return finish(limit);
}

// A final line end adds no empty element: "a\n\nb\n" gives "a", "" and "b", and an empty text
// gives no lines at all.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}
