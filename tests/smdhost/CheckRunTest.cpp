// smdhost --check as an integrator runs it on the controller: the answer of
// the loader itself for the cabinet's plug-in, for one that needs a library
// the loader cannot find, and for a file that is no plug-in; and the version
// names it compares.
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ElfDynamicInfo.h"
#include "PluginLoader.h"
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

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Files that are no plug-in, each refused with its line before the loader
// sees it: a named pipe would hold the loader's open, a device would be read
// without end, and a plug-in cut short would be mapped past its end.
TEST(CheckRunTest, AFileThatIsNoPluginIsRefusedWithItsLine) {
    struct Case {
        const char* what;
        std::string file;     // in the scratch directory, or a path of its own
        std::string check;    // the last line of --check (exit 1); "@" is the file
        std::string version;  // the line of --version (exit 2)
    };
    const std::string plugin = fileBytes(LVC_PLUGIN_PATH);
    ASSERT_GT(plugin.size(), 20000u);
    const std::string notRegular = "check: @ is A, not a regular file; the host cannot load it";
    const auto kind = [](std::string line, const std::string& what) {
        return line.replace(line.find(" A,"), 3, " " + what + ",");
    };
    const Case cases[] = {
        {"a named pipe", "fifo", kind(notRegular, "a named pipe"),
         "smdhost: plug-in @ is not a regular file (a named pipe)"},
        {"a directory", "dir", kind(notRegular, "a directory"),
         "smdhost: plug-in @ is not a regular file (a directory)"},
        {"a device that never ends", "/dev/zero", kind(notRegular, "a character device"),
         "smdhost: plug-in @ is not a regular file (a character device)"},
        {"the first 5000 bytes", "cut5000.so", "check: @ cannot be loaded by the host",
         "smdhost: plug-in @ carries no version text (\"lowvoltagecabinet version ...\")"},
        {"the first 20000 bytes", "cut20000.so", "check: @ cannot be loaded by the host",
         "smdhost: plug-in @ carries no version text (\"lowvoltagecabinet version ...\")"},
        {"an empty file", "empty.so", "check: @ cannot be loaded by the host",
         "smdhost: plug-in @ carries no version text (\"lowvoltagecabinet version ...\")"},
        {"no ELF file", "text.so", "check: @ cannot be loaded by the host",
         "smdhost: plug-in @ carries no version text (\"lowvoltagecabinet version ...\")"},
    };
    const auto expand = [](std::string line, const std::string& file) {
        return line.replace(line.find('@'), 1, file);
    };
    SmdhostRun host;
    ASSERT_EQ(::mkfifo(host.path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(host.path("dir").c_str(), 0755), 0);
    host.writeFile("cut5000.so", plugin.substr(0, 5000));
    host.writeFile("cut20000.so", plugin.substr(0, 20000));
    host.writeFile("empty.so", "");
    host.writeFile("text.so", "no plug-in\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Bounded: a run that hangs is killed, and fails here.
        const SmdhostResult check = host.run({"--check", c.file}, std::chrono::seconds(10));
        EXPECT_EQ(check.exitCode, 1) << check.out << check.err;
        ASSERT_FALSE(lines(check.out).empty()) << check.err;
        EXPECT_EQ(lines(check.out).back(), expand(c.check, c.file)) << check.out;
        EXPECT_EQ(check.err, "");
        const SmdhostResult version = host.run({"--version", c.file}, std::chrono::seconds(10));
        EXPECT_EQ(version.exitCode, 2) << version.out << version.err;
        EXPECT_EQ(lines(version.err), std::vector<std::string>{expand(c.version, c.file)});
    }
    // What the ELF reader says of a plug-in cut short, before any loader would map it.
    const SmdhostResult cut = host.run({"--check", "cut20000.so"}, std::chrono::seconds(10));
    EXPECT_NE(cut.out.find("missing: cannot read the plug-in's ELF: it is cut short: its loadable "
                           "segment "),
              std::string::npos)
        << cut.out;
    EXPECT_EQ(cut.out.find("the loader refuses it"), std::string::npos) << cut.out;
}

std::string lineAfter(const std::string& text, const std::string& start) {
    for (const std::string& line : lines(text))
        if (line.rfind(start, 0) == 0) return line.substr(start.size());
    return "(no line \"" + start + "\")";
}

std::string loadError(const std::string& plugin) {
    try {
        standin::LoadedPlugin loaded(plugin);
    } catch (const standin::PluginError& e) {
        return e.what();
    }
    return "(it loads)";
}

// --check and the run open a plug-in through the same loader: what --check
// says of one is what a run ends on.
TEST(CheckRunTest, SaysWhatTheRunsLoaderFindsOfThePlugin) {
    const std::string absent = LVC_ABSENT_DEPENDENCY_PLUGIN_PATH;
    const standin::PluginLibrary refused(absent);
    ASSERT_FALSE(refused.loaded());
    const std::string why = refused.refusal("(none)");
    EXPECT_NE(why.find(LVC_ABSENT_LIBRARY_NAME), std::string::npos) << why;
    EXPECT_EQ(loadError(absent), "cannot load plug-in " + absent + ": " + why);
    SmdhostRun host;
    const SmdhostResult check = host.run({"--check", absent});
    EXPECT_EQ(lineAfter(check.out, "missing: the loader refuses it: "), why) << check.out;

    // A library that loads but is no plug-in.
    const std::string standinLibrary = LVC_STANDIN_LIBRARY_PATH;
    const standin::PluginLibrary noPlugin(standinLibrary);
    ASSERT_TRUE(noPlugin.loaded()) << noPlugin.refusal("(none)");
    EXPECT_EQ(noPlugin.symbol("get_providers"), nullptr);
    EXPECT_NE(standin::PluginLibrary(LVC_PLUGIN_PATH).symbol("get_providers"), nullptr);
    EXPECT_EQ(loadError(standinLibrary), "plug-in " + standinLibrary + " has no get_providers");
    const SmdhostResult entry = host.run({"--check", standinLibrary});
    EXPECT_EQ(lineAfter(entry.out, "entry point: "), "get_providers missing") << entry.out;
    EXPECT_EQ(entry.exitCode, 1);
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
