// smdhost's command line as a shell uses it: help and version, the options
// that replace "appSetting" keys, as the device sees them on the wire, and
// --dump.
#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Agents.h"
#include "EventLines.h"
#include "LvcVersion.h"
#include "SmdhostRun.h"

namespace {

// Runs smdhost through SmdhostRun and judges it by its exit code, its two output streams and the
// files it leaves. The help, version and dump runs need neither an agent nor a plug-in path. The
// override runs put one value in config.json and another on the command line, then tell from the
// events, the error lines or the requests the agent recorded which one the device used. Those runs
// share one host within a test, so a later run works among the files of the earlier one; the other
// tests take a new host for each case.
TEST(OptionRunTest, HelpAndVersionGoToStandardOutputWithExitCode0) {
    for (const char* help : {"--help", "-h"}) {
        SmdhostRun host;
        const SmdhostResult r = host.run({help});
        EXPECT_EQ(r.exitCode, 0);
        // rfind with position 0 can only match at the start, so this is a prefix test: the option
        // list after the three usage lines may change freely.
        EXPECT_EQ(r.out.rfind("usage: smdhost [OPTIONS] PLUGIN\n"
                              "       smdhost --devices FILE [OPTIONS] PLUGIN\n"
                              "       smdhost --dump FILE\n",
                              0),
                  0u)
            << r.out;
        EXPECT_EQ(r.err, "");
    }
    SmdhostRun host;
    const SmdhostResult r = host.run({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::string("smdhost ") + LVC_VERSION + "\n");
    EXPECT_EQ(r.err, "");
}

class OverrideRunTest : public ::testing::Test {
protected:
    // One polled run against `agent`, with the configuration's appSetting
    // `app` and the extra options `args`.
    SmdhostResult runAgainst(const lvc_test::AgentProcess& agent, const std::string& app,
                             std::vector<std::string> args, const char* deadline) {
        // `app` is spliced in unquoted, so it must itself be a JSON object.
        host_.writeFile("config.json", "{\"appSetting\":" + app + "}");
        std::vector<std::string> all = {"--address=" + agent.address(),
                                        "--config=config.json",
                                        "--rounds=1",
                                        "--poll=0.2",
                                        "--events=events",
                                        std::string("--deadline=") + deadline};
        // The plug-in path goes last, after the caller's options, as the usage line has it.
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(LVC_PLUGIN_PATH);
        return host_.run(all, std::chrono::seconds(60));
    }

    SmdhostRun host_;
};

// The community: the option's wins over the file's, both ways, and never
// shows in anything smdhost writes.
TEST_F(OverrideRunTest, TheCommunityOptionReplacesTheConfigurations) {
    const std::unique_ptr<lvc_test::AgentProcess> agent =
        lvc_test::startSnmpsim(lvc_test::cabinetDataFile(), "cabinet");
    ASSERT_NE(agent, nullptr);

    // The file holds the wrong community here, so a finished round can only come from the option's
    // value.
    const SmdhostResult right =
        runAgainst(*agent, R"({"snmp_community":"W4ongCommunity"})", {"--community=cabinet"}, "30");
    EXPECT_EQ(right.exitCode, 0) << right.err;
    // One round gives one SendSP. The events are read now because the next run is given the same
    // events file.
    EXPECT_EQ(named(eventsOf(host_.readFile("events")), "SendSP").size(), 1u);

    // A wrong community looks like a silent agent: every request times out.
    // (On the device's own thread, which the deadline's stop waits for.)
    const SmdhostResult wrong =
        runAgainst(*agent, R"({"snmp_community":"cabinet","use_thread":1})",
                   {"--community", "W4ongCommunity", "--timeout-ms", "100", "--retries=0"}, "2");
    EXPECT_EQ(wrong.exitCode, 3);
    EXPECT_NE(wrong.err.find("lowvoltagecabinet: SNMP walk failed for " + agent->address()),
              std::string::npos)
        << wrong.err;
    // The wrong value is the one searched for, since "cabinet" also occurs in the plug-in's own
    // "lowvoltagecabinet:" lines. It was in the file in the first run and on the command line in
    // the second, so both ways in are covered.
    for (const std::string& text :
         {right.out, right.err, wrong.out, wrong.err, host_.readFile("events")})
        EXPECT_EQ(text.find("W4ongCommunity"), std::string::npos) << text;
}

// The numbers reach the device's requests; a value the device does not take
// is refused by it, as the same value in the file would be.
TEST_F(OverrideRunTest, NumbersReachTheWalkAndTheDeviceChecksThem) {
    lvc_test::ScriptedAgentOptions options;
    const std::unique_ptr<lvc_test::AgentProcess> agent = lvc_test::startScriptedAgent(options);
    ASSERT_NE(agent, nullptr);

    // Each option contradicts the file: 7 against 100, and "x" against 2.
    const SmdhostResult r = runAgainst(*agent, R"({"snmp_max_repetitions":100,"snmp_retries":2})",
                                       {"--max-repetitions", "7", "--retries=x"}, "30");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The whole of standard error is compared, so this must be its only line. The device falls
    // back to its default and not to the file's 2, because the option had already replaced that.
    EXPECT_EQ(lines(r.err), std::vector<std::string>{"lowvoltagecabinet: appSetting "
                                                     "\"snmp_retries\" for " +
                                                     agent->address() +
                                                     " must be an integer from 0 to 10; using "
                                                     "the default"});
    const std::vector<Json::Value> requests = agent->walkRequests();
    // Without a request the loop below would pass having checked nothing.
    ASSERT_FALSE(requests.empty());
    for (const Json::Value& request : requests) {
        EXPECT_EQ(request["non_repeaters"], 0) << request.toStyledString();
        EXPECT_EQ(request["max_repetitions"], 7) << request.toStyledString();
    }
}

TEST(OptionRunTest, DumpListsARecordFileAndLeavesItAsItWas) {
    struct Case {
        const char* what;
        std::string bytes;  // the file's contents; none for "missing", a folder for "dir"
        int exitCode;
        std::string err;  // "@" stands for the file's path
    };
    // All zero but for one float in bytes 4 to 7, which the listing must show as its third line.
    // memcpy stores it in the machine's own byte order.
    std::string record(591, '\0');
    const float reading = 231.4f;
    std::memcpy(&record[4], &reading, sizeof reading);
    const Case cases[] = {
        {"a record", record, 0, ""},
        {"one byte short", std::string(590, '\0'), 2,
         "smdhost: record file @ has 590 bytes, not the 591 of a cabinet record"},
        {"one byte over", std::string(592, '\0'), 2,
         "smdhost: record file @ has 592 bytes, not the 591 of a cabinet record"},
        {"empty", "", 2, "smdhost: record file @ has 0 bytes, not the 591 of a cabinet record"},
        {"missing", "", 2, "smdhost: cannot read record file @: No such file or directory"},
        {"dir", "", 2, "smdhost: record file @ is not a regular file (a directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmdhostRun host;
        const std::string file = host.path("record");
        // `what` is more than a label: "dir" and "missing" choose the set-up here and the checks
        // below, so renaming a case changes what it tests.
        if (std::string(c.what) == "dir") {
            ASSERT_EQ(::mkdir(file.c_str(), 0755), 0);
        } else if (std::string(c.what) != "missing") {
            host.writeFile("record", c.bytes);
            ASSERT_EQ(::chmod(file.c_str(), 0444), 0) << "a read-only file is read as well";
        }
        // Zeroed because stat fails for "missing" and its result is not looked at; the times
        // compared later are then zero on both sides.
        struct stat before {};
        ::stat(file.c_str(), &before);

        const SmdhostResult r = host.run({"--dump", file});
        EXPECT_EQ(r.exitCode, c.exitCode);
        std::string err = c.err;
        if (const std::size_t at = err.find('@'); at != std::string::npos) err.replace(at, 1, file);
        // No expected text means no lines at all, not one empty line.
        EXPECT_EQ(lines(r.err),
                  err.empty() ? std::vector<std::string>{} : std::vector<std::string>{err});
        if (c.exitCode == 0) {
            const std::vector<std::string> out = lines(r.out);
            // Stops the test before the indexing below if the listing is short.
            ASSERT_EQ(out.size(), 82u) << r.out;
            EXPECT_EQ(out[0], "record in " + file + ":");
            // 231.4 has no exact float form (the stored value is about 231.39999), so this also
            // pins the rounding of the listing.
            EXPECT_EQ(out[2], "  tab1_col2 (1.1.2.4112) = 231.4");
        } else {
            EXPECT_EQ(r.out, "");
        }

        struct stat after {};
        ::stat(file.c_str(), &after);
        // A rewrite within the same second would show in the nanoseconds only. For "dir" the time
        // would also move if an entry were made inside it.
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        // A directory has no contents to compare. For "missing" the expected bytes are "", so this
        // relies on readFile giving "" for an absent file.
        if (std::string(c.what) != "dir") {
            EXPECT_EQ(host.readFile("record"), c.bytes);
        }
        // "stderr" and "stdout" are there after every run. The list is compared whole, so
        // "missing" also shows that a failed dump does not create the file.
        const std::vector<std::string> files =
            std::string(c.what) == "missing"
                ? std::vector<std::string>{"stderr", "stdout"}
                : std::vector<std::string>{"record", "stderr", "stdout"};
        EXPECT_EQ(host.files(), files) << "nothing is written beside it";
    }
}

}  // namespace

// --quiet: the same run, with the plug-in's lines on standard output and no
// record listed among them.
TEST(QuietRunTest, ListsNoRecordAndKeepsThePluginsLines) {
    const std::unique_ptr<lvc_test::AgentProcess> agent =
        lvc_test::startSnmpsim(lvc_test::cabinetDataFile(), "cabinet");
    ASSERT_NE(agent, nullptr);
    // The listed run is the control: it shows that "record " lines do appear without --quiet, so
    // that their absence with it means something.
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "--quiet" : "listed");
        SmdhostRun host;
        std::vector<std::string> args = {"--address=" + agent->address(), "--community=cabinet",
                                         "--rounds=2", "--poll=0.2", "--deadline=30"};
        if (quiet) args.emplace_back("--quiet");
        args.emplace_back(LVC_PLUGIN_PATH);
        const SmdhostResult r = host.run(args, std::chrono::seconds(60));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> out = lines(r.out);
        // Counts the lines that begin with `start`; the same text further along a line does not
        // count.
        const auto count = [&out](const std::string& start) {
            return std::count_if(out.begin(), out.end(), [&start](const std::string& line) {
                return line.rfind(start, 0) == 0;
            });
        };
        // One such line for each of the two rounds, quiet or not. It proves the rounds took place,
        // so zero records below cannot come from a run that did nothing.
        EXPECT_EQ(count("rvSize is "), 2);
        EXPECT_EQ(count("record "), quiet ? 0 : 2) << r.out;
    }
}
