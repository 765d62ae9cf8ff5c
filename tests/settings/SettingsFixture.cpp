/*
 * Gives a test a device, a temporary working directory and a record of the host calls made. SetUp
 * enters the directory and installs an observer, which appends a name and thread id to a shared
 * list for every host call it is told of. A test then writes its settings files by relative path,
 * runs the settings step and asks the counting methods what reached the host. A mutex guards that
 * list, since calls may arrive from other threads while a test counts them. TearDown leaves the
 * directory before deleting it.
 */
#include "SettingsFixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

#include "HostCalls.h"
#include "JsonText.h"

namespace settings_test {

Json::Value json(const std::string& text) { return lvc_test::parseJson(text); }

void SettingsTest::SetUp() {
    previousDir_ = std::filesystem::current_path().string();
    freshWorkDir();

    device_.dataId = kDataId;
    standin::resetHostBehaviour();
    // Every test here has one device, so the calls are all its own.
    standin::setHostObserver([this](const SMDVDevice&, const standin::HostCallView& call) {
        std::lock_guard<std::mutex> lock(hostCallsMutex_);
        hostCalls_.emplace_back(call.name(), std::this_thread::get_id());
    });
}

void SettingsTest::freshWorkDir() {
    // On a repeated call the process first steps out of the old directory, so that it never stands
    // in one that is being removed.
    if (!workDir_.empty()) {
        std::filesystem::current_path(previousDir_);
        std::filesystem::remove_all(workDir_);
        workDir_.clear();
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "lvc-settings-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so it needs a writable buffer.
    ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
    workDir_ = pattern;
    std::filesystem::current_path(workDir_);
    std::filesystem::create_directories("ini/veltra");
}

void SettingsTest::TearDown() {
    // The observer holds `this`, so it is taken away before the fixture is destroyed.
    standin::setHostObserver({});
    standin::resetHostBehaviour();
    if (!previousDir_.empty()) std::filesystem::current_path(previousDir_);
    if (!workDir_.empty()) std::filesystem::remove_all(workDir_);
}

void SettingsTest::writeFile(const std::string& path, const std::string& text) {
    const std::filesystem::path file(path);
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

Outcome SettingsTest::initSetting(const Json::Value& config) {
    Outcome outcome;
    testing::internal::CaptureStdout();
    // The error is kept rather than let out, so the capture ends on both paths and the text
    // printed before a throw can still be checked.
    try {
        EXPECT_EQ(device_.InitSetting(config), 1);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    outcome.out = testing::internal::GetCapturedStdout();
    return outcome;
}

int SettingsTest::hostSettingsSteps() const {
    std::lock_guard<std::mutex> lock(hostCallsMutex_);
    return static_cast<int>(std::count_if(hostCalls_.begin(), hostCalls_.end(),
                                          [](const auto& c) { return c.first == "InitSetting"; }));
}

int SettingsTest::hostCallsOn(const std::string& name, std::thread::id thread) const {
    std::lock_guard<std::mutex> lock(hostCallsMutex_);
    return static_cast<int>(std::count_if(hostCalls_.begin(), hostCalls_.end(), [&](const auto& c) {
        return c.first == name && c.second == thread;
    }));
}

}  // namespace settings_test
