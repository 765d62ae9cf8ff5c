// The plug-in against the other net-snmp 5.8 a controller may have: the one
// built without OpenSSL, which names SHA and DES in its tables but can do
// neither. What it cannot do is refused before any request, `--check` lists
// only what it can (beside what the build with OpenSSL can), and MD5, which
// it can, walks the cabinet.
#include <algorithm>
#include <chrono>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "Agents.h"
#include "EventLines.h"
#include "FileText.h"
#include "SmdhostRun.h"
#include "V3Agents.h"

#if LVC_CONTROLLER_BUILD

namespace {

using lvc_test::sourceFile;

constexpr const char* kNoCryptoLibraries = "/opt/net-snmp-5.8-nocrypto/lib";

// A run of smdhost with the plug-in bound to that library.
struct NoCryptoHost : SmdhostRun {
    NoCryptoHost() {
        setEnvironment("LD_LIBRARY_PATH", kNoCryptoLibraries);
        writeFile("auth.pass", std::string(lvc_test::kAuthPassphrase) + "\n");
        writeFile("priv.pass", std::string(lvc_test::kPrivPassphrase) + "\n");
        for (const char* file : {"auth.pass", "priv.pass"})
            EXPECT_EQ(::chmod(path(file).c_str(), 0600), 0);
    }
};

// Both builds a controller may have: the check lists what each can do, and
// INSTALL and docs/snmpv3.md show the very lines.
TEST(NoCryptoNetSnmpTest, CheckListsOnlyWhatTheLibraryCanDo) {
    const struct {
        const char* libraries;
        const char* auth;
        const char* priv;
    } cases[] = {
        {"/opt/net-snmp-5.8/lib", "MD5, SHA, SHA-224, SHA-256, SHA-384, SHA-512",
         "DES, AES (not offered: AES-192, AES-256)"},
        {kNoCryptoLibraries, "MD5 (not offered: SHA, SHA-224, SHA-256, SHA-384, SHA-512)",
         "none (not offered: DES, AES, AES-192, AES-256)"},
    };
    const std::string install = sourceFile("cmake/INSTALL.in");
    const std::string manual = sourceFile("docs/snmpv3.md");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.libraries);
        SmdhostRun host;
        host.setEnvironment("LD_LIBRARY_PATH", c.libraries);
        const SmdhostResult r = host.run({"--check", LVC_PLUGIN_PATH}, std::chrono::seconds(120));
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        const std::vector<std::string> out = lines(r.out);
        const std::string library =
            std::string("  libnetsnmp.so.35 => ") + c.libraries + "/libnetsnmp.so.35";
        EXPECT_NE(std::find(out.begin(), out.end(), library), out.end()) << r.out;
        for (const std::string& expected :
             {std::string("SNMPv3 authentication protocols: ") + c.auth,
              std::string("SNMPv3 privacy protocols: ") + c.priv}) {
            EXPECT_NE(std::find(out.begin(), out.end(), expected), out.end()) << expected << "\n"
                                                                              << r.out;
            EXPECT_NE(install.find("    " + expected + "\n"), std::string::npos) << expected;
            EXPECT_NE(manual.find("    " + expected + "\n"), std::string::npos) << expected;
        }
        // A digest the library's tables lack is not even tried.
        EXPECT_EQ(r.err.find("unknown authtype"), std::string::npos) << r.err;
    }
}

// The user the agent has, the protocol the library lacks, and the line that
// refuses it before anything is sent.
TEST(NoCryptoNetSnmpTest, ShaAndDesAreRefusedAndMd5Walks) {
    const std::vector<lvc_test::V3User> users = {
        {"md5", "MD5", ""}, {"sha", "SHA", ""}, {"md5des", "MD5", "DES"}};
    auto agent = lvc_test::startSnmpdV3(lvc_test::cabinetDataFile(), users);
    struct Case {
        const lvc_test::V3User& user;
        const char* refusal;  // empty: walks
    };
    const Case cases[] = {
        {users[0], ""},
        {users[1],
         "lowvoltagecabinet: SNMPv3 authentication protocol SHA is not available in "
         "this net-snmp"},
        {users[2],
         "lowvoltagecabinet: SNMPv3 privacy protocol DES is not available in this "
         "net-snmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.name);
        NoCryptoHost host;
        std::vector<std::string> args = {"--address=" + agent->address(),
                                         "--rounds=1",
                                         "--poll=0.2",
                                         "--events=events",
                                         "--deadline=60",
                                         "--walk-report",
                                         "--snmp-version=3",
                                         "--security-name=" + c.user.name,
                                         "--security-level=" + c.user.level(),
                                         "--auth-protocol=" + c.user.auth,
                                         "--auth-passphrase-file=auth.pass"};
        if (!c.user.priv.empty()) {
            args.push_back("--priv-protocol=" + c.user.priv);
            args.push_back("--priv-passphrase-file=priv.pass");
        }
        args.push_back(LVC_PLUGIN_PATH);
        const SmdhostResult r = host.run(args, std::chrono::seconds(120));
        const std::vector<std::string> err = lines(r.err);
        if (*c.refusal == '\0') {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(named(eventsOf(host.readFile("events")), "SendSP").size(), 1u) << r.err;
            EXPECT_NE(r.err.find(" (SNMPv3 authNoPriv MD5): "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("; 79 stored, 0 refused, 0 missing"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.exitCode, 2) << r.err;
            EXPECT_NE(std::find(err.begin(), err.end(), c.refusal), err.end()) << r.err;
            EXPECT_EQ(r.err.find("walk report"), std::string::npos) << r.err;
        }
    }
}

}  // namespace

#endif
