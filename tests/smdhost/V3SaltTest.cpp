// The privacy salts of SNMPv3 requests, read by a relay between smdhost and
// snmpd: two processes that walk the same agent at once start from
// different salts, for AES and for DES, and seeding them writes no line.
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Agents.h"
#include "SmdhostRun.h"
#include "V3Agents.h"

namespace {

// The salt of the first encrypted request in `log` from line `from` on.
std::string firstSalt(const std::vector<std::string>& log, std::size_t from) {
    static const std::regex encrypted(R"(flags=([0-9]+) .* salt=([0-9a-f]+))");
    for (std::size_t i = from; i < log.size(); ++i) {
        std::smatch m;
        if (std::regex_search(log[i], m, encrypted) && (std::stoi(m[1]) & 2) != 0) return m[2];
    }
    return {};
}

TEST(V3Salts, TwoProcessesStartFromDifferentSaltsAndSayNothing) {
    auto agent = lvc_test::startSnmpdV3(lvc_test::cabinetDataFile(), lvc_test::kV3Users);
    auto relay = lvc_test::startV3Relay(*agent, {true, false});
    for (const char* user : {"shaaes", "shades"}) {
        SCOPED_TRACE(user);
        const std::string priv = std::string(user) == "shaaes" ? "AES" : "DES";
        std::vector<std::string> salts;
        for (int process = 0; process < 2; ++process) {
            SmdhostRun host;
            host.writeFile("auth.pass", lvc_test::kAuthPassphrase);
            host.writeFile("priv.pass", lvc_test::kPrivPassphrase);
            for (const char* name : {"auth.pass", "priv.pass"})
                ASSERT_EQ(::chmod(host.path(name).c_str(), 0600), 0);
            const std::size_t from = lvc_test::relayLog(*relay).size();
            const SmdhostResult r = host.run(
                {"--address=" + relay->address(), "--rounds=1", "--poll=0.2", "--deadline=30",
                 "--snmp-version=3", std::string("--security-name=") + user,
                 "--security-level=authPriv", "--auth-protocol=SHA", "--priv-protocol=" + priv,
                 "--auth-passphrase-file=auth.pass", "--priv-passphrase-file=priv.pass",
                 "--events=events", LVC_PLUGIN_PATH},
                std::chrono::seconds(60));
            EXPECT_EQ(r.exitCode, 0) << r.err;
            // Nothing of net-snmp's other modules (a transport's certificates).
            EXPECT_EQ(r.err, "");
            salts.push_back(firstSalt(lvc_test::relayLog(*relay), from));
            ASSERT_EQ(salts.back().size(), 16u) << "no encrypted request through the relay";
            std::cout << "[ salts    ] " << priv << " process " << process + 1 << ": "
                      << salts.back() << '\n';
        }
        EXPECT_NE(salts[0], salts[1]);
        EXPECT_NE(salts[0], priv == "AES" ? "0000000000000000" : "0000000100000000");
    }
}

}  // namespace
