// smdhost's input files: what it refuses before reading them whole, how it
// names them, and the temporary files a killed run leaves beside the cache.
#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "SmdhostRun.h"

namespace {

std::string expand(std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir);
    return text;
}

// A file of `size` bytes that takes no room: its size is all stat shows.
void makeSparseFile(const std::string& path, off_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

TEST(InputFilesTest, EachInputCaseGivesItsLine) {
    struct Case {
        const char* what;
        std::vector<std::string> args;  // "@" stands for the scratch directory
        std::string expectedLine;       // the one line on standard error
    };
    const std::string deep = "{\"a\":" + std::string(100000, '[');
    const Case cases[] = {
        // Devices report size 0 to stat: the read itself stops past the limit.
        {"config /dev/zero",
         {"--config", "/dev/zero"},
         "smdhost: config file /dev/zero is not a regular file (a character device)"},
        // Opened without waiting for a writer, and refused unread.
        {"config a named pipe",
         {"--config", "@/fifo"},
         "smdhost: config file @/fifo is not a regular file (a named pipe)"},
        // The reader makes a zero byte of it, which a C string would end at.
        {"config with an escaped zero byte",
         {"--config", "@/nul.json"},
         "smdhost: invalid config file @/nul.json: line 2: a zero byte (\\u0000) in a text"},
        {"config above 16 MiB",
         {"--config", "@/big.json"},
         "smdhost: config file @/big.json is larger than 16 MiB; not read"},
        {"config a directory",
         {"--config", "@/dir"},
         "smdhost: config file @/dir is not a regular file (a directory)"},
        {"config nested too deep",
         {"--config", "@/deep.json"},
         "smdhost: invalid config file @/deep.json: Exceeded stackLimit in readValue()."},
        {"config empty",
         {"--config", "@/empty.json"},
         "smdhost: invalid config file @/empty.json: line 1, column 1: Syntax error: value, "
         "object "
         "or array expected."},
        // A cache path is replaced by every saved record: it must be a file.
        {"cache /dev/zero",
         {"--cache", "/dev/zero"},
         "smdhost: cache file /dev/zero is not a regular file"},
        {"cache /dev/null",
         {"--cache", "/dev/null"},
         "smdhost: cache file /dev/null is not a regular file"},
        {"cache a directory",
         {"--cache", "@/dir"},
         "smdhost: cache file @/dir is not a regular file"},
        {"cache above 64 KiB",
         {"--cache", "@/big.cache"},
         "smdhost: cache file @/big.cache is larger than 64 KiB; not read"},
        {"dump /dev/zero",
         {"--dump", "/dev/zero"},
         "smdhost: record file /dev/zero is not a regular file (a character device)"},
        // Each saved record replaces the cache file whole: never one of the
        // run's other files, however either is spelt.
        {"cache the config file",
         {"--config", "@/obj.json", "--cache", "@/./obj.json"},
         "smdhost: cache file @/./obj.json is the config file; every saved record would replace "
         "it"},
        {"cache the passphrase file",
         {"--auth-passphrase-file", "@/pass", "--cache", "@/dir/../pass"},
         "smdhost: cache file @/dir/../pass is the auth passphrase file; every saved record would "
         "replace it"},
        {"cache the events file",
         {"--events", "@/events", "--cache", "events"},
         "smdhost: cache file events is the events file; every saved record would replace it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmdhostRun host;
        ASSERT_EQ(::mkdir(host.path("dir").c_str(), 0755), 0);
        makeSparseFile(host.path("big.json"), 16 * 1024 * 1024 + 1);
        makeSparseFile(host.path("big.cache"), 64 * 1024 + 1);
        host.writeFile("deep.json", deep);
        host.writeFile("empty.json", "");
        host.writeFile("obj.json", "{}");
        host.writeFile("nul.json", "{\"appSetting\":\n {\"snmp_community\": \"x\\u0000y\"}}");
        host.writeFile("pass", "passphrase");
        ASSERT_EQ(::chmod(host.path("pass").c_str(), 0600), 0);
        ASSERT_EQ(::mkfifo(host.path("fifo").c_str(), 0600), 0);
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(expand(a, host.dir()));
        if (args.front() != "--dump") args.push_back(LVC_PLUGIN_PATH);

        const SmdhostResult r = host.run(args, std::chrono::seconds(20));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(lines(r.err), std::vector<std::string>{expand(c.expectedLine, host.dir())});
        EXPECT_EQ(r.out, "") << "refused before the plug-in was loaded";
    }
}

// A configuration that holds a secret is its owner's alone, as a passphrase
// file is: refused when its group or others have any permission on it. The
// plug-in's built-in community is the same everywhere and no secret.
TEST(InputFilesTest, AConfigurationThatHoldsASecretIsForItsOwnerOnly) {
    struct Case {
        const char* what;
        std::string text;
        mode_t mode;
        std::string refusal;  // the line; empty: taken
    };
    const auto refused = [](const std::string& subject, const char* mode) {
        return "smdhost: " + subject + ", is open to its group or others (mode " + mode +
               "); it must be readable by its owner only (chmod 600)";
    };
    const std::string community = R"({"appSetting": {"snmp_community": "cabinet"}})";
    const Case cases[] = {
        {"a community, readable by all", community, 0644,
         refused("config file config.json, which holds \"snmp_community\"", "0644")},
        {"an auth passphrase, readable by the group",
         R"({"appSetting": {"snmp_version": "3", "snmp_auth_passphrase": "auth-pass-1"}})", 0640,
         refused("config file config.json, which holds \"snmp_auth_passphrase\"", "0640")},
        {"a priv passphrase, writable by others", R"({"appSetting": {"snmp_priv_passphrase": 7}})",
         0602, refused("config file config.json, which holds \"snmp_priv_passphrase\"", "0602")},
        {"a community, its owner's alone", community, 0600, ""},
        {"the built-in community", R"({"appSetting": {"snmp_community": "Harbor57"}})", 0644, ""},
        {"no secret", R"({"appSetting": {"b_mode": 0, "snmp_auth_passphrase": ""}})", 0644, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmdhostRun host;
        host.writeFile("config.json", c.text);
        ASSERT_EQ(::chmod(host.path("config.json").c_str(), c.mode), 0);
        const SmdhostResult r =
            host.run({"--config", "config.json", "--deadline", "0.2", LVC_PLUGIN_PATH});
        if (c.refusal.empty()) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err.find("open to its group or others"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(lines(r.err), std::vector<std::string>{c.refusal});
            EXPECT_EQ(r.out, "") << "refused before the plug-in was loaded";
        }
    }
    // A devices file holds its devices' configurations, and a configuration
    // file it names is held to that file's own mode.
    SmdhostRun host;
    host.writeFile("inline.json",
                   R"([{"address": "127.0.0.1:1", "dataId": 1, "config": )" + community + "}]");
    host.writeFile("named.json",
                   R"([{"address": "127.0.0.1:1", "dataId": 1, "config": "c.json"}])");
    host.writeFile("c.json", community);
    for (const char* name : {"inline.json", "named.json", "c.json"})
        ASSERT_EQ(::chmod(host.path(name).c_str(), 0644), 0);
    EXPECT_EQ(lines(host.run({"--devices", "inline.json", LVC_PLUGIN_PATH}).err),
              std::vector<std::string>{refused(
                  "devices file inline.json, which holds \"snmp_community\" (device 1)", "0644")});
    EXPECT_EQ(lines(host.run({"--devices", "named.json", LVC_PLUGIN_PATH}).err),
              std::vector<std::string>{
                  refused("config file c.json, which holds \"snmp_community\"", "0644")});
}

// Files of the limits' own sizes are read.
TEST(InputFilesTest, FilesAtTheLimitsAreRead) {
    SmdhostRun host;
    std::string config = "{}";
    config.resize(std::size_t{16} * 1024 * 1024, ' ');
    host.writeFile("config.json", config);
    host.writeFile("cache", std::string(std::size_t{64} * 1024, '\0'));
    const SmdhostResult r = host.run(
        {"--config", "config.json", "--cache", "cache", "--deadline", "0.2", LVC_PLUGIN_PATH});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(lines(r.err), std::vector<std::string>{"smdhost: cache file cache (65536 bytes) "
                                                     "refused by the device; not loaded"});
}

// The pid of a process that has ended.
pid_t endedPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A run killed between writing its temporary cache file and renaming it
// leaves FILE.tmp.<pid>: the next run with that cache removes it, and leaves
// those of processes that still run (another smdhost's write in progress).
TEST(InputFilesTest, TheNextRunRemovesTemporaryFilesOfEndedRuns) {
    SmdhostRun host;
    const std::string ended = "cache.tmp." + std::to_string(endedPid());
    const std::string running = "cache.tmp." + std::to_string(::getpid());
    host.writeFile(ended, std::string(591, '\x01'));
    host.writeFile(running, std::string(591, '\x02'));
    host.writeFile("other.tmp.1", "not beside this cache");
    host.writeFile("cache", std::string(591, '\0'));

    const SmdhostResult r = host.run({"--cache", "cache", "--rounds", "1", "--events", "events",
                                      "--deadline", "20", LVC_PLUGIN_PATH});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(host.files(), (std::vector<std::string>{"cache", running, "events", "other.tmp.1",
                                                      "stderr", "stdout"}));
}

}  // namespace
