// Runs the smdhost program in a scratch directory of its own and collects
// what it wrote; every run is bounded and its process is ended by its pid.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

struct SmdhostResult {
    int exitCode = -1;  // -1: killed or did not exit by itself
    std::string out;
    std::string err;
};

class SmdhostRun {
public:
    SmdhostRun();   // makes the scratch directory
    ~SmdhostRun();  // kills a process still running, removes the directory

    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void writeFile(const std::string& name, const std::string& bytes) const;
    std::string readFile(const std::string& name) const;
    // Names in the scratch directory, sorted.
    std::vector<std::string> files() const;

    // The run's environment: the test's own, with NAME=VALUE in place of NAME.
    void setEnvironment(const std::string& name, const std::string& value);

    // Runs smdhost with `args` (the plug-in path is not added) to its end.
    SmdhostResult run(const std::vector<std::string>& args,
                      std::chrono::seconds limit = std::chrono::seconds(30));

    // Starts it and returns at once; finish() waits for it.
    void start(const std::vector<std::string>& args);
    // The next start's standard error is a blocking pipe of one page that
    // nobody reads (until finish() closes it); "stderr" stays empty.
    void errorsToAPipeNobodyReads() { unreadErrors_ = true; }
    void signal(int sig) const;
    SmdhostResult finish(std::chrono::seconds limit);

private:
    std::string dir_;
    std::vector<std::string> environment_;  // NAME=VALUE entries that replace the test's
    pid_t pid_ = -1;
    bool unreadErrors_ = false;
    int unreadPipe_[2] = {-1, -1};
};

std::vector<std::string> lines(const std::string& text);
