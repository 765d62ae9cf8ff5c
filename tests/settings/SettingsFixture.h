// A cabinet device whose settings step runs in a working directory of its own,
// with an empty "ini/" and "ini/veltra/" tree, and whose host calls and
// standard output a test can read back.
#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "lowvoltagecabinet.h"

namespace settings_test {

// Parses JSON text; a test's own malformed fixture fails the test.
Json::Value json(const std::string& text);

// What one InitSetting call printed, and the error that left it, if any.
struct Outcome {
    std::string out;
    std::exception_ptr error;
    // Rethrows the error so that EXPECT_THROW can name its type.
    void rethrow() const {
        if (error) std::rethrow_exception(error);
    }
};

class SettingsTest : public ::testing::Test {
protected:
    static constexpr int kDataId = 1234;

    void SetUp() override;
    void TearDown() override;

    // Replaces the working directory with a new, empty one.
    void freshWorkDir();
    // Writes `text` to `path`, relative to the test's working directory.
    static void writeFile(const std::string& path, const std::string& text);
    // Runs the device's InitSetting with standard output captured.
    Outcome initSetting(const Json::Value& config);
    // How often the host's own settings step ran since SetUp.
    int hostSettingsSteps() const;
    // How often the device called `name` on the thread `thread` since SetUp.
    int hostCallsOn(const std::string& name, std::thread::id thread) const;

    lowvoltagecabinet device_;

private:
    std::string previousDir_;
    std::string workDir_;
    // Rounds on other threads report their host calls too.
    mutable std::mutex hostCallsMutex_;
    std::vector<std::pair<std::string, std::thread::id>> hostCalls_;
};

}  // namespace settings_test
