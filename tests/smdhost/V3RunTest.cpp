// smdhost's SNMPv3 options against snmpd: the user, level and protocols from
// the command line, the passphrases from files, and nothing secret in what
// smdhost writes.
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "Agents.h"
#include "EventLines.h"
#include "SmdhostRun.h"
#include "V3Agents.h"

namespace {

// config.json asks for 2c as user "nobody", so a run that still walks and reports SNMPv3 shows
// that the options won. The rest follows the run's three outputs: one event for the one round, the
// walk report on stderr, and no passphrase in stdout, stderr or the events file.
TEST(V3RunTest, OptionsAndPassphraseFilesWalkTheCabinetWithV3) {
    auto agent = lvc_test::startSnmpdV3(lvc_test::cabinetDataFile(), lvc_test::kV3Users);
    SmdhostRun host;
    // The file's own keys lose to the options, as the other overrides do.
    host.writeFile("config.json",
                   R"({"appSetting":{"snmp_version":"2c","snmp_security_name":"nobody"}})");
    // The two files end differently on purpose, one in LF and one in CR LF. A line-end byte left
    // in either passphrase would give another key, and the authPriv walk would fail.
    host.writeFile("auth.pass", std::string(lvc_test::kAuthPassphrase) + "\n");
    host.writeFile("priv.pass", std::string(lvc_test::kPrivPassphrase) + "\r\n");
    // Without this step the run could stop with exit code 2 before any walk, since smdhost takes a
    // passphrase file only when group and others have no permission on it.
    for (const char* file : {"auth.pass", "priv.pass"})
        ASSERT_EQ(::chmod(host.path(file).c_str(), 0600), 0);
    // The 30 s deadline lies below the 60 s given to run(), so smdhost can end by itself and still
    // leave its stderr for the checks.
    const std::vector<std::string> args = {"--address=" + agent->address(),
                                           "--config=config.json",
                                           "--rounds=1",
                                           "--poll=0.2",
                                           "--events=events",
                                           "--deadline=30",
                                           "--walk-report",
                                           "--snmp-version=3",
                                           "--security-name=sha256aes",
                                           "--security-level=authPriv",
                                           "--auth-protocol=SHA-256",
                                           "--priv-protocol=AES",
                                           "--auth-passphrase-file=auth.pass",
                                           "--priv-passphrase-file=priv.pass",
                                           LVC_PLUGIN_PATH};
    const SmdhostResult r = host.run(args, std::chrono::seconds(60));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(named(eventsOf(host.readFile("events")), "SendSP").size(), 1u);
    // The text in parentheses is what tells a v3 walk from one that fell back to the file's 2c: it
    // names the level and both protocols. The search stops before the counts and the time, which
    // vary.
    EXPECT_NE(r.err.find("lowvoltagecabinet: walk report for " + agent->address() +
                         " (SNMPv3 authPriv SHA-256/AES): "),
              std::string::npos)
        << r.err;
    for (const std::string& text : {r.out, r.err, host.readFile("events")}) {
        EXPECT_EQ(text.find(lvc_test::kAuthPassphrase), std::string::npos);
        EXPECT_EQ(text.find(lvc_test::kPrivPassphrase), std::string::npos);
    }
}

// No address or user is given either, yet the message has to be about the file: it tells which
// passphrase was meant and repeats the name as the option gave it.
TEST(V3RunTest, AMissingPassphraseFileIsNamed) {
    SmdhostRun host;
    const SmdhostResult r =
        host.run({"--snmp-version=3", "--auth-passphrase-file=absent.pass", LVC_PLUGIN_PATH});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("auth passphrase file absent.pass"), std::string::npos) << r.err;
}

// As ssh refuses a private key: any permission beyond the owner's, named
// with the file and its mode, never with its text.
TEST(V3RunTest, APassphraseFileOthersMayReadIsRefused) {
    // `expected` is compared with the whole of stderr, not searched for in it, so a change of
    // wording in smdhost must be made here too.
    struct Case {
        const char* option;
        mode_t mode;
        const char* expected;  // the one line; empty: taken
    };
    // What decides is mode & 077. 0640 and 0604 open the file to one side only, and 0620 gives the
    // group write but no read, so a check of the read bits alone would miss it (0620 & 077 = 020).
    // 0400 and 0600 leave 0 and are taken.
    const Case cases[] = {
        {"--auth-passphrase-file", 0644,
         "smdhost: auth passphrase file p.pass is open to its group or others (mode 0644); it must "
         "be readable by its owner only (chmod 600)"},
        {"--priv-passphrase-file", 0640,
         "smdhost: priv passphrase file p.pass is open to its group or others (mode 0640); it must "
         "be readable by its owner only (chmod 600)"},
        {"--auth-passphrase-file", 0604,
         "smdhost: auth passphrase file p.pass is open to its group or others (mode 0604); it must "
         "be readable by its owner only (chmod 600)"},
        {"--auth-passphrase-file", 0620,
         "smdhost: auth passphrase file p.pass is open to its group or others (mode 0620); it must "
         "be readable by its owner only (chmod 600)"},
        {"--auth-passphrase-file", 0400, ""},
        {"--priv-passphrase-file", 0600, ""},
    };
    for (const Case& c : cases) {
        // The trace shows the mode in decimal: 0644 appears as 420.
        SCOPED_TRACE(std::string(c.option) + " " + std::to_string(c.mode));
        SmdhostRun host;
        host.writeFile("p.pass", std::string(lvc_test::kAuthPassphrase) + "\n");
        // The mode is set after the text is written, because 0400 would keep an ordinary user from
        // writing the file.
        ASSERT_EQ(::chmod(host.path("p.pass").c_str(), c.mode), 0);
        // Taken, the file reaches the device, whose settings step then
        // judges the rest; the run ends at its short deadline at the latest.
        const SmdhostResult r = host.run({"--snmp-version=3", std::string(c.option) + "=p.pass",
                                          "--deadline=0.2", LVC_PLUGIN_PATH});
        // A taken file leaves the exit code open, as the run may end by refused settings or by its
        // deadline. Only the absence of the file's name from stderr shows that the permission
        // check passed.
        if (*c.expected == '\0') {
            EXPECT_EQ(r.err.find("p.pass"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.exitCode, 2);
            // Comparing against a vector of one line also fails when a second message follows the
            // refusal.
            EXPECT_EQ(lines(r.err), std::vector<std::string>{c.expected});
            EXPECT_EQ(r.out, "");
        }
        EXPECT_EQ(r.err.find(lvc_test::kAuthPassphrase), std::string::npos);
    }
}

// Settings the device refuses for good end the run at once with exit code 2,
// like a missing option, instead of waiting for rounds that cannot come.
// Nothing is sent: the device refuses them before any walk.
TEST(V3RunTest, SettingsTheDeviceRefusesEndTheRunAtOnce) {
    // `pluginLine` is just the quoted settings key that the device's own message must contain, so
    // the rest of that message may change freely.
    struct Case {
        const char* what;
        std::vector<std::string> options;
        const char* pluginLine;
    };
    // Each case spoils one setting of an otherwise usable set. The third repeats an option already
    // in the common arguments, so it relies on the later value winning.
    const Case cases[] = {
        {"unknown protocol", {"--auth-protocol=SHA-999"}, "\"snmp_auth_protocol\""},
        {"unknown level", {"--security-level=authOnly"}, "\"snmp_security_level\""},
        {"short passphrase", {"--auth-passphrase-file=short.pass"}, "\"snmp_auth_passphrase\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmdhostRun host;
        host.writeFile("auth.pass", std::string(lvc_test::kAuthPassphrase) + "\n");
        host.writeFile("priv.pass", std::string(lvc_test::kPrivPassphrase) + "\n");
        // Five characters are fewer than the eight that SNMPv3 passphrases need. The file still
        // gets mode 0600 below, so that its length is refused and not its permissions.
        host.writeFile("short.pass", "abcde\n");
        for (const char* name : {"auth.pass", "priv.pass", "short.pass"})
            ASSERT_EQ(::chmod(host.path(name).c_str(), 0600), 0);
        // No agent is started for this address and no --deadline is passed: the refusal itself has
        // to end the run.
        std::vector<std::string> args = {"--address=127.0.0.1:9",
                                         "--rounds=1",
                                         "--snmp-version=3",
                                         "--security-name=sha256aes",
                                         "--auth-passphrase-file=auth.pass",
                                         "--priv-passphrase-file=priv.pass"};
        // The case's options must come after the common ones, or short.pass would be replaced by
        // auth.pass.
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(LVC_PLUGIN_PATH);
        const SmdhostResult r = host.run(args, std::chrono::seconds(20));
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(c.pluginLine), std::string::npos) << r.err;
        std::size_t smdhostLines = 0;
        // Stderr holds the plugin's lines as well as smdhost's. Those without the "smdhost: "
        // prefix are skipped here, as the search for `pluginLine` has covered them.
        for (const std::string& line : lines(r.err)) {
            if (line.rfind("smdhost: ", 0) != 0) continue;
            ++smdhostLines;
            EXPECT_EQ(line,
                      "smdhost: the device at 127.0.0.1:9 refused its settings; it would never "
                      "walk");
        }
        // The count is needed because the loop checks nothing when smdhost writes no line of its
        // own.
        EXPECT_EQ(smdhostLines, 1u) << r.err;
        EXPECT_EQ(r.err.find(lvc_test::kAuthPassphrase), std::string::npos);
    }
}

}  // namespace
