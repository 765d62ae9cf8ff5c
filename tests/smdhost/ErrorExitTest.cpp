// Every way smdhost cannot do its job ends it with one line on standard error
// naming the cause and exit code 2.
#include <gtest/gtest.h>

#include "SmdhostRun.h"

namespace {

// One row of the table below. Rows are filled by position, so a new member needs a value in each
// row at the same place. A null `config` differs from an empty one: null writes no file at all.
struct ErrorCase {
    const char* what;
    const char* config;             // written to "config.json" when not null
    std::vector<std::string> args;  // "@" stands for the scratch directory
    const char* cachedRecordSize;   // a cache file of that many bytes when not null
    std::string expectedLine;       // "@" stands for the scratch directory
};

// Replaces each '@', not just the first: the line for a plug-in that does not load names its path
// twice. The search starts again from the front every time, so `dir` must not contain an '@'
// itself or the loop would not end.
std::string expand(std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir);
    return text;
}

const std::string kPlugin = LVC_PLUGIN_PATH;

TEST(ErrorExitTest, EachFailureGivesItsLineAndExitCode2) {
    // The JSON error is at column 16 because the text before it, brace, quoted key, colon and
    // space, is 15 characters long. The impostor row reports the right device type and is still
    // refused, so the type's name alone does not decide. A failure in SaveDeviceHistory is
    // reported as LoadFromCache since the cached record's round runs inside that call. The message
    // about --community names the option but not the value given with it.
    const ErrorCase cases[] = {
        {"missing config",
         nullptr,
         {"--config", "@/none.json", kPlugin},
         nullptr,
         "smdhost: cannot read config file @/none.json: No such file or directory"},
        {"config not JSON",
         "{\"appSetting\": ",
         {"--config", "@/config.json", kPlugin},
         nullptr,
         "smdhost: invalid config file @/config.json: line 1, column 16: Syntax error: value, "
         "object or array expected."},
        {"config not an object",
         "[1, 2]",
         {"--config", "@/config.json", kPlugin},
         nullptr,
         "smdhost: invalid config file @/config.json: not a JSON object"},
        {"plug-in does not load",
         nullptr,
         {"@/none.so"},
         nullptr,
         "smdhost: cannot load plug-in @/none.so: @/none.so: cannot open shared object file: No "
         "such file or directory"},
        {"plug-in without get_providers",
         nullptr,
         {LVC_STANDIN_LIBRARY_PATH},
         nullptr,
         std::string("smdhost: plug-in ") + LVC_STANDIN_LIBRARY_PATH + " has no get_providers"},
        {"plug-in of another device",
         nullptr,
         {LVC_OTHER_DEVICE_PLUGIN_PATH},
         nullptr,
         std::string("smdhost: plug-in ") + LVC_OTHER_DEVICE_PLUGIN_PATH +
             " made a device that is not a lowvoltagecabinet (device type \"otherdevice\")"},
        {"plug-in whose device only says it is the cabinet",
         nullptr,
         {LVC_IMPOSTOR_DEVICE_PLUGIN_PATH},
         nullptr,
         std::string("smdhost: plug-in ") + LVC_IMPOSTOR_DEVICE_PLUGIN_PATH +
             " made a device that is not a lowvoltagecabinet (device type \"lowvoltagecabinet\")"},
        {"InitSetting throws",
         R"({"appSetting":{"use_thread":[1]}})",
         {"--config", "@/config.json", kPlugin},
         nullptr,
         "smdhost: InitSetting failed: Type is not convertible to string"},
        {"InitSetting throws on a threaded device",
         R"({"appSetting":{"use_thread":1},"standinFailCall":"InitSetting"})",
         {"--config", "@/config.json", kPlugin},
         nullptr,
         "smdhost: InitSetting failed: stand-in fault in InitSetting"},
        {"a round fails on the calling thread",
         R"({"standinFailCall":"SaveDeviceHistory"})",
         {"--config", "@/config.json", "--cache", "@/cache", "--rounds", "1", kPlugin},
         "591",
         "smdhost: LoadFromCache failed: stand-in fault in SaveDeviceHistory"},
        {"bad analog report settings",
         R"({"standinAoSettings":{"0123456789":{"changeDelta":"x"}}})",
         {"--config", "@/config.json", kPlugin},
         nullptr,
         "smdhost: invalid \"standinAoSettings\": \"0123456789\"/\"changeDelta\" has the wrong "
         "type"},
        {"unknown option",
         nullptr,
         {"--round", "1", kPlugin},
         nullptr,
         "smdhost: unknown option --round; see smdhost --help"},
        {"overrides need an appSetting object",
         R"({"appSetting":"x"})",
         {"--config", "@/config.json", "--community", "s3cret", kPlugin},
         nullptr,
         "smdhost: --community cannot be applied: \"appSetting\" of the configuration is not an "
         "object"},
        {"bad number",
         nullptr,
         {"--rounds", "0", kPlugin},
         nullptr,
         "smdhost: invalid value \"0\" for --rounds: expected a whole number above 0"},
        {"events file cannot be made",
         nullptr,
         {"--events", "@/no/dir/events", kPlugin},
         nullptr,
         "smdhost: cannot open events file @/no/dir/events: No such file or directory"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new scratch directory for each row, so that a configuration or cache file from an
        // earlier row cannot change the outcome of a later one.
        SmdhostRun host;
        if (c.config != nullptr) host.writeFile("config.json", c.config);
        // The size is kept as text so that null can mean no file; "591" becomes 591 bytes of value
        // 1, a record the device accepts, which is what lets the round get as far as its history
        // step.
        if (c.cachedRecordSize != nullptr)
            host.writeFile("cache", std::string(std::stoul(c.cachedRecordSize), '\x01'));
        std::vector<std::string> args;
        // The plug-in's path goes through expand as well, so it must not contain an '@' either.
        for (const std::string& a : c.args) args.push_back(expand(a, host.dir()));

        const SmdhostResult r = host.run(args);
        // Not fatal, so one failing row does not hide the results of those after it.
        EXPECT_EQ(r.exitCode, 2);
        // A list with exactly one line: a second message, or none, fails the row even when the
        // expected text is right.
        EXPECT_EQ(lines(r.err), std::vector<std::string>{expand(c.expectedLine, host.dir())});
    }
}

}  // namespace
