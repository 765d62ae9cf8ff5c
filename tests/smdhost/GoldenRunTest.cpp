// smdhost's whole output against the simulated cabinet, byte for byte as
// kept in golden/, apart from the round times: what the host would see of
// the plug-in (its lines, the published records, every host call with its
// arguments) stays the same whatever changes inside the tree.
//
// After a change that means to change the output, LVC_UPDATE_GOLDEN=1 writes
// the new golden files instead of comparing; review their diff before committing.
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "Agents.h"
#include "FileText.h"
#include "JsonText.h"
#include "SmdhostRun.h"

namespace {

using lvc_test::fileText;

const std::string kGoldenDir = std::string(LVC_SOURCE_DIR) + "/tests/smdhost/golden/";

// The round time is the host's clock at the round: in the listing's
// "round_time" line, in the record's last seven bytes, in the event fields.
std::string withoutTimes(const std::string& text) {
    static const std::regex listed(R"(round_time = \d+ \d+ \d+ \([^)]*\))");
    static const std::regex recordBytes(R"(("data":"[0-9a-f]{1168})[0-9a-f]{14}")");
    static const std::regex fields(R"("round_time":\{"time32":\d+,"time16":\d+,"time8":\d+\})");
    std::string out = std::regex_replace(text, listed, "round_time = TIME");
    out = std::regex_replace(out, recordBytes, "$1TIME\"");
    return std::regex_replace(out, fields, "\"round_time\":TIME");
}

// The golden configuration with "appSetting"/"use_thread" set.
std::string configText(const std::string& file, int useThread) {
    Json::Value config = lvc_test::parseJson(fileText(kGoldenDir + file));
    config["appSetting"]["use_thread"] = useThread;
    return config.toStyledString();
}

struct GoldenCase {
    const char* name;    // golden/NAME.out
    const char* config;  // in golden/
    const char* ini;     // in golden/, installed as ini/lowvoltagecabinet.ini; "" for none
    int useThread;
    const char* rounds;
    bool events;  // --events - instead of the record listing
};

const GoldenCase kCases[] = {
    {"listing-mode1-polled", "readings-mode1.json", "readings-mode1.ini", 0, "2", false},
    {"events-mode1-threaded", "readings-mode1.json", "readings-mode1.ini", 1, "1", true},
    {"events-mode5-polled", "thresholds-mode5.json", "", 0, "2", true},
};

TEST(GoldenRun, SmdhostsOutputAgainstTheSimulatedCabinetIsAsKept) {
    const auto agent = lvc_test::startSnmpsim(lvc_test::cabinetDataFile(), "cabinet");
    const bool update = std::getenv("LVC_UPDATE_GOLDEN") != nullptr;
    for (const GoldenCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SmdhostRun host;
        host.writeFile("config.json", configText(c.config, c.useThread));
        if (*c.ini != '\0') {
            ASSERT_EQ(::system(("mkdir -p '" + host.path("ini") + "'").c_str()), 0);
            host.writeFile("ini/lowvoltagecabinet.ini", fileText(kGoldenDir + c.ini));
        }
        std::vector<std::string> args = {"--address", agent->address(), "--data-id",
                                         "7",         "--config",       host.path("config.json"),
                                         "--rounds",  c.rounds,         "--poll",
                                         "0.2",       "--deadline",     "30"};
        if (c.events) args.insert(args.end(), {"--events", "-"});
        args.push_back(LVC_PLUGIN_PATH);
        const SmdhostResult r = host.run(args, std::chrono::seconds(60));
        ASSERT_EQ(r.exitCode, 0) << r.err << agent->output();

        const std::string got = withoutTimes(r.out) + "--- standard error ---\n" + r.err;
        const std::string goldenFile = kGoldenDir + c.name + ".out";
        if (update) {
            std::ofstream(goldenFile, std::ios::binary) << got;
            continue;
        }
        EXPECT_EQ(got, fileText(goldenFile)) << "differs from " << goldenFile;
    }
}

}  // namespace
