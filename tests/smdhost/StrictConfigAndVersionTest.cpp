// smdhost's configuration reader takes strict JSON only, and names the file
// and the line of what it refuses; `--version PLUGIN` shows the version text
// a plug-in carries, read from the file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LvcVersion.h"

#include "SmdhostRun.h"

namespace {

// Runs smdhost through SmdhostRun and compares its exit code and texts literally, so a change of
// wording fails here too. Refusals are tables of cases that expect exit code 2, nothing on
// standard output and exactly one line on standard error. Each configuration case gets a scratch
// directory of its own, while the version cases share one. Accepted input must end with exit code
// 0.
TEST(StrictConfigTest, LooseJsonIsRefusedWithTheFileAndTheLine) {
    struct Case {
        const char* what;
        std::string text;
        std::string cause;  // after "smdhost: invalid config file config.json: "
    };
    const Case cases[] = {
        {"trailing comma in an object", "{\"appSetting\": {\"b_mode\": 1,}\n}",
         "line 1, column 29: Missing '}' or object member name"},
        {"trailing comma in an array", "{\"a\": [1,\n2,\n]}",
         "line 3, column 1: Syntax error: value, object or array expected."},
        {"a key twice", "{\"appSetting\": {\"b_mode\": 1,\n  \"b_mode\": 5}}",
         "line 2, column 3: Duplicate key: 'b_mode'"},
        {"text after the value", "{}\n{}",
         "line 2, column 1: Extra non-whitespace after JSON value."},
        {"a zero byte",
         std::string("{\"appSetting\": {}}\n\n", 20) + '\0' + "{\"b\": ", "line 3: a zero byte"},
        {"single quotes", "{'a': 1}", "line 1, column 2: Missing '}' or object member name"},
        {"an escaped zero byte", "{\"appSetting\":\n  {\"snmp_community\": \"x\\u0000y\"}}",
         "line 2: a zero byte (\\u0000) in a text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmdhostRun host;
        host.writeFile("config.json", c.text);
        // The child runs inside the scratch directory, so the bare name finds the file, and the
        // message repeats the name as it was given.
        const SmdhostResult r = host.run({"--config", "config.json", LVC_PLUGIN_PATH});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(lines(r.err),
                  std::vector<std::string>{"smdhost: invalid config file config.json: " + c.cause});
        EXPECT_EQ(r.out, "") << "refused before the plug-in was loaded";
    }
}

// Comments are no JSON but stay allowed: a configuration may explain itself.
TEST(StrictConfigTest, CommentsAreRead) {
    SmdhostRun host;
    host.writeFile("config.json", "// mode 0: no settings file\n{\"appSetting\": {\"b_mode\": 0}}");
    // No address is passed, so the cached record supplies the single round that --rounds 1 asks
    // for.
    host.writeFile("cache", std::string(591, '\0'));
    const SmdhostResult r =
        host.run({"--config", "config.json", "--cache", "cache", "--rounds", "1", LVC_PLUGIN_PATH});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // rfind from position 0 is a prefix test: this line must come first, and whatever follows it
    // is left open.
    EXPECT_EQ(r.out.rfind("InitSetting 1 b_mode_:0\n", 0), 0u) << r.out;
}

TEST(VersionTest, APluginsVersionTextIsReadFromItsFile) {
    SmdhostRun host;
    const SmdhostResult r = host.run({"--version", LVC_PLUGIN_PATH});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The plug-in's line starts with the path exactly as passed. Both lines expect the LVC_VERSION
    // this test was built with, so program, plug-in and test must come from the same version.
    EXPECT_EQ(r.out, std::string("smdhost ") + LVC_VERSION + "\n" + LVC_PLUGIN_PATH +
                         ": lowvoltagecabinet version " + LVC_VERSION + "\n");
    EXPECT_EQ(r.err, "");
}

TEST(VersionTest, AFileWithoutVersionTextOrNoFileIsAnError) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string line;
    };
    // One directory serves all cases, since other.so is only read. Its text is given with an
    // explicit length because it contains zero bytes, at which a plain C string would end.
    SmdhostRun host;
    // The version text inside a longer string, or without its end, is none.
    host.writeFile("other.so", std::string("\0xlowvoltagecabinet version 1.0\0"
                                           "\0lowvoltagecabinet version ",
                                           58));
    // Neither a.so nor b.so exists, so the last case's message can only appear if the number of
    // plug-ins is checked before a file is opened.
    const Case cases[] = {
        {"no version text",
         {"--version", "other.so"},
         "smdhost: plug-in other.so carries no version text (\"lowvoltagecabinet version ...\")"},
        {"no file",
         {"--version", "none.so"},
         "smdhost: cannot read plug-in none.so: No such file or directory"},
        {"two plug-ins",
         {"--version", "a.so", "b.so"},
         "smdhost: --version takes at most one PLUGIN; see smdhost --help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SmdhostResult r = host.run(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        // Comparing the whole list also fails on an extra line, not only on a wrong one.
        EXPECT_EQ(lines(r.err), std::vector<std::string>{c.line});
    }
}

}  // namespace
