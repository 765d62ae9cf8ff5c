// Many devices of the loaded plug-in write their lines at the same moment,
// from as many host threads, half of them with sampling threads of their own:
// every line on standard output and standard error comes out whole.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <json/reader.h>

#include "LoadedPlugin.h"

namespace {

using LineRaceTest = LoadedPluginTest;

// Points standard output and standard error at files of their own while it
// lives, in this process and every thread of it.
class OutputCapture {
public:
    explicit OutputCapture(const std::string& dir) : dir_(dir) {
        std::fflush(stdout);
        std::fflush(stderr);
        for (int i = 0; i < 2; ++i) {
            const int fd = kFds[i];
            saved_[i] = ::dup(fd);
            const int file = ::open(path(i).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
            ::dup2(file, fd);
            ::close(file);
        }
    }
    ~OutputCapture() { restore(); }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    void restore() {
        if (saved_[0] < 0) return;
        std::fflush(stdout);
        std::fflush(stderr);
        for (int i = 0; i < 2; ++i) {
            ::dup2(saved_[i], kFds[i]);
            ::close(saved_[i]);
            saved_[i] = -1;
        }
    }
    std::vector<std::string> lines(int fd) const {
        std::ifstream in(path(fd == STDOUT_FILENO ? 0 : 1));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

private:
    static constexpr int kFds[2] = {STDOUT_FILENO, STDERR_FILENO};
    std::string path(int i) const { return dir_ + (i == 0 ? "/stdout" : "/stderr"); }

    std::string dir_;
    int saved_[2] = {-1, -1};
};

// Runs the test in a scratch directory, where no settings file is found.
class ScratchDirectory {
public:
    ScratchDirectory() {
        char pattern[] = "/tmp/lvc-lines-XXXXXX";
        path_ = ::mkdtemp(pattern) ? pattern : "";
        char here[4096];
        if (::getcwd(here, sizeof here) != nullptr) previous_ = here;
        if (path_.empty() || ::chdir(path_.c_str()) != 0) ADD_FAILURE() << "no scratch directory";
    }
    ~ScratchDirectory() {
        if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) ADD_FAILURE() << "chdir back";
        const std::string remove = "rm -rf '" + path_ + "'";
        if (std::system(remove.c_str()) != 0) ADD_FAILURE() << "cannot remove " << path_;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_, previous_;
};

// "LINE: N seen, M expected" for every line whose count is not the expected one.
std::vector<std::string> countsThatDiffer(const std::map<std::string, int>& seen,
                                          const std::map<std::string, int>& expected) {
    std::map<std::string, std::pair<int, int>> both;
    for (const auto& [line, n] : seen) both[line].first = n;
    for (const auto& [line, n] : expected) both[line].second = n;
    std::vector<std::string> differ;
    for (const auto& [line, n] : both)
        if (n.first != n.second)
            differ.push_back(line + ": " + std::to_string(n.first) + " seen, " +
                             std::to_string(n.second) + " expected");
    return differ;
}

TEST_F(LineRaceTest, LinesOfManyDevicesWrittenAtOnceComeOutWhole) {
    constexpr int kDevices = 64;
    constexpr int kRounds = 40;
    constexpr int kFirstId = 1000;
    const std::string record(591, '\0');

    ScratchDirectory scratch;
    std::mutex mutex;
    std::condition_variable go;
    bool started = false;
    std::atomic<int> failures{0};
    {
        // Made one after the other, as a host makes its devices at start-up.
        std::vector<DevicePtr> devices;
        for (int i = 0; i < kDevices; ++i) {
            devices.push_back(makeDevice());
            devices.back()->dataId = kFirstId + i;
        }
        OutputCapture capture(scratch.path());
        std::vector<std::thread> hosts;
        for (int i = 0; i < kDevices; ++i) {
            hosts.emplace_back([&, i] {
                Json::Value config;
                config["appSetting"]["b_mode"] = 1;
                config["appSetting"]["snmp_retries"] = "x";  // one error line each
                config["appSetting"]["use_thread"] = i % 2;
                SMDVDevice* device = devices[static_cast<std::size_t>(i)].get();
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    go.wait(lock, [&] { return started; });
                }
                if (device->InitSetting(config) != 1) ++failures;
                for (int round = 0; round < kRounds; ++round) {
                    const unsigned char* bytes =
                        reinterpret_cast<const unsigned char*>(record.data());
                    if (device->LoadFromCache(bytes, static_cast<int>(record.size())) != 1)
                        ++failures;
                }
            });
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            started = true;
        }
        go.notify_all();
        for (std::thread& t : hosts) t.join();
        devices.clear();
        capture.restore();

        EXPECT_EQ(failures, 0);
        std::map<std::string, int> expectedOut = {
            {"rvSize is 0", kDevices * kRounds},
            {"parse ini/yaml filename:", kDevices},
        };
        for (int i = 0; i < kDevices; ++i) {
            const std::string id = std::to_string(kFirstId + i);
            expectedOut["InitSetting " + id + " b_mode_:1"] = 1;
            expectedOut["data_id:" + id + " model:lowvoltagecabinet b ini not found"] = 1;
        }
        const std::map<std::string, int> expectedErr = {
            {"lowvoltagecabinet: appSetting \"snmp_retries\" must be an integer from 0 to 10; "
             "using the default",
             kDevices}};

        for (const auto& [fd, expected] : {std::make_pair(STDOUT_FILENO, expectedOut),
                                           std::make_pair(STDERR_FILENO, expectedErr)}) {
            SCOPED_TRACE(fd == STDOUT_FILENO ? "stdout" : "stderr");
            std::map<std::string, int> seen;
            for (const std::string& line : capture.lines(fd)) ++seen[line];
            // A split line shows as lines nobody wrote, and as one too few of
            // its own; a dropped line as one too few.
            EXPECT_EQ(countsThatDiffer(seen, expected), std::vector<std::string>{});
        }
    }
}

}  // namespace
