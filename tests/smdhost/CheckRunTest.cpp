// smdhost --check as an integrator runs it on the controller: the answer of
// the loader itself for the cabinet's plug-in, for one that needs a library
// the loader cannot find, and for a file that is no plug-in; and the version
// names it compares.
#include <string>

#include <gtest/gtest.h>

#include "ElfDynamicInfo.h"
#include "SmdhostRun.h"

namespace {

bool hasLineStarting(const std::string& text, const std::string& start) {
    for (const std::string& line : lines(text))
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

TEST(CheckRunTest, TheCabinetPluginLoadsWithEverythingItNeeds) {
    SmdhostRun host;
    const SmdhostResult r = host.run({"--check", LVC_PLUGIN_PATH});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    // Each library it needs with the path the loader took it from.
    for (const char* library : {"  libnetsnmp.so.", "  libstdc++.so.6 => /", "  libc.so.6 => /"})
        EXPECT_TRUE(hasLineStarting(r.out, library)) << library << "\n" << r.out;
    for (const char* start : {"glibc: 2.", "net-snmp: 5.", "SNMPv3 authentication protocols: ",
                              "SNMPv3 privacy protocols: ", "entry point: get_providers found"})
        EXPECT_TRUE(hasLineStarting(r.out, start)) << start << "\n" << r.out;
    EXPECT_NE(r.out.find(" offers GLIBCXX_3.4."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("missing: "), std::string::npos) << r.out;
}

TEST(CheckRunTest, NamesWhatIsMissing) {
    struct Case {
        const char* what;
        std::string plugin;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a library the loader cannot find",
         LVC_ABSENT_DEPENDENCY_PLUGIN_PATH,
         {std::string("  ") + LVC_ABSENT_LIBRARY_NAME + " => not found (",
          std::string("missing: ") + LVC_ABSENT_LIBRARY_NAME + " is not found",
          "missing: the loader refuses it: "}},
        {"no ELF file", "/etc/passwd", {"missing: cannot read the plug-in's ELF: "}},
        {"no file", "absent.so", {"missing: cannot read the plug-in's ELF: no such file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmdhostRun host;
        const SmdhostResult r = host.run({"--check", c.plugin});
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        for (const std::string& start : c.expected)
            EXPECT_TRUE(hasLineStarting(r.out, start)) << start << "\n" << r.out;
        EXPECT_EQ(lines(r.out).back(), "check: " + c.plugin + " cannot be loaded by the host");
    }
}

TEST(CheckRunTest, TakesOnePluginAndNothingElse) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--check"},
          std::vector<std::string>{"--check", "--rounds=1", LVC_PLUGIN_PATH},
          std::vector<std::string>{"--check", LVC_PLUGIN_PATH, LVC_PLUGIN_PATH}}) {
        SmdhostRun host;
        const SmdhostResult r = host.run(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("--check takes one PLUGIN"), std::string::npos) << r.err;
    }
}

// Numbers compare as numbers: 3.4.9 comes before 3.4.22.
TEST(CheckRunTest, ComparesSymbolVersionsByTheirNumbers) {
    EXPECT_TRUE(smdhost::versionLess("GLIBCXX_3.4.9", "GLIBCXX_3.4.22"));
    EXPECT_FALSE(smdhost::versionLess("GLIBCXX_3.4.22", "GLIBCXX_3.4.9"));
    EXPECT_TRUE(smdhost::versionLess("GLIBCXX_3.4", "GLIBCXX_3.4.1"));
    EXPECT_EQ(
        smdhost::highestVersion(
            {"GLIBCXX_3.4.9", "CXXABI_1.3.9", "GLIBCXX_3.4.22", "GLIBCXX_3.4.21"}, "GLIBCXX_"),
        "GLIBCXX_3.4.22");
    EXPECT_EQ(smdhost::highestVersion({"CXXABI_1.3"}, "GLIBCXX_"), "");
}

}  // namespace
