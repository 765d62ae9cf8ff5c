// The settings step of the loaded plug-in, with smdhost as the host: its
// lines on standard output, and a settings error as smdhost's one line on
// standard error with exit code 2.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileText.h"
#include "SmdhostRun.h"

namespace {

using lvc_test::sourceFile;

const std::string kPlugin = LVC_PLUGIN_PATH;
const std::string kRecordSize = "591";

// One cached record makes the run end after its round, with no agent to walk.
SmdhostResult runWithSettings(SmdhostRun& run, const std::string& config) {
    // With --cache and no --address, the cached record is the only source of a round. It must be
    // exactly 591 bytes: the device refuses another size, and the run would then last until the 20
    // second deadline and exit with 3.
    run.writeFile("config.json", config);
    run.writeFile("cache", std::string(591, '\0'));
    return run.run({"--data-id", "4711", "--config", run.path("config.json"), "--cache",
                    run.path("cache"), "--rounds", "1", "--deadline", "20", kPlugin});
}

// Data id 4711 has no ini/4711.ini here, so the step reads ini/lowvoltagecabinet.ini. The signals
// are listed in the text order of their names, not by code, which is why tab1_col38 comes before
// tab1_col7.
TEST(SmdhostSettingsTest, ExampleSettingsFileIsFoundAndListed) {
    SmdhostRun run;
    std::filesystem::create_directories(run.path("ini"));
    run.writeFile("ini/lowvoltagecabinet.ini", sourceFile("examples/ini/lowvoltagecabinet.ini"));
    const SmdhostResult r = runWithSettings(run, R"({"appSetting": {"b_mode": "1"}})");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string expected =
        "InitSetting 4711 b_mode_:1\n"
        "parse ini/yaml filename:./ini/lowvoltagecabinet.ini\n"
        "AI 4711\n"
        "first:tab1_col2 second:0418101001 name:Reading tab1_col2 (1.1.2.4112)\n"
        "first:tab1_col3 second:0418101002 name:Reading tab1_col3 (1.1.3.4112)\n"
        "first:tab1_col38 second:0418101010 name:Reading tab1_col38 (1.1.38.4112)\n"
        "first:tab1_col7 second:0418101003 name:Reading tab1_col7 (1.1.7.4112)\n";
    // Only the start is compared, because smdhost lists the published record on the same stream
    // afterwards.
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
}

struct ErrorCase {
    const char* what;
    const char* ini;  // ini/4711.ini when not null
    const char* config;
    std::string line;
};

// The empty config of the first two cases leaves b_mode out, which also leads to the settings
// file. The "(2)" in the first message is the line of that file without an equals sign.
TEST(SmdhostSettingsTest, SettingsErrorIsOneLineAndExitCode2) {
    const ErrorCase cases[] = {
        {"malformed settings file", "[AI]\nno equals sign\n", R"({})",
         "smdhost: InitSetting failed: ./ini/4711.ini(2): '=' character not found in line"},
        {"no [ALARM]", "[AI]\na = 1,A\n", R"({})",
         "smdhost: InitSetting failed: No such node (ALARM)"},
        {"threshold value without a text form", nullptr,
         R"({"appSetting": {"b_mode": 5}, "thresholdSetting": {"a": {"SignalName": "A", "ID": "1",
             "UpValue": {"v": 1}, "UpReconverValue": 1, "UpAlarmLevel": 1}}})",
         "smdhost: InitSetting failed: Type is not convertible to string"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new run for each case keeps the ini file of one case out of the next.
        SmdhostRun run;
        if (c.ini != nullptr) {
            std::filesystem::create_directories(run.path("ini"));
            run.writeFile("ini/4711.ini", c.ini);
        }
        const SmdhostResult r = runWithSettings(run, c.config);
        EXPECT_EQ(r.exitCode, 2);
        // Comparing the whole list also fails on an extra line.
        EXPECT_EQ(lines(r.err), std::vector<std::string>{c.line});
    }
}

}  // namespace
