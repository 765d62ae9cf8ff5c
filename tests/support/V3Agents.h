// snmpd with SNMPv3 users, for walks with user-based security.
//
//   auto agent = lvc_test::startSnmpdV3(lvc_test::cabinetDataFile(), lvc_test::kV3Users);
//   app["snmp_version"] = "3"; app["snmp_security_name"] = "sha256aes"; ...
//
// The agent serves the snmprec file as startSnmpd does, to its v2c community
// "Harbor57" as well, so that a v3 walk can be held against a v2c walk of the
// same agent.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "Agents.h"

namespace lvc_test {

struct V3User {
    std::string name;
    // The digest and the cipher as the settings and snmpd both name them
    // ("SHA-256", "AES"); empty: none.
    std::string auth;
    std::string priv;
    // The level the agent demands of the user (rouser): noAuthNoPriv, authNoPriv, authPriv.
    std::string level() const;
};

// The passphrases of every test user.
constexpr const char* kAuthPassphrase = "cabinet-auth-7Q";
constexpr const char* kPrivPassphrase = "cabinet-priv-4K";

// One user per security level and per protocol the settings name.
extern const std::vector<V3User> kV3Users;

// An "appSetting" that walks as `user` at the user's level.
Json::Value v3AppSetting(const V3User& user);

std::unique_ptr<AgentProcess> startSnmpdV3(const std::string& snmprecFile,
                                           const std::vector<V3User>& users);

// snmpsim serving the snmprec file to `user` with its own USM, independent of
// net-snmp's, and to v2c: its SNMPv3 context name, like its community, is
// the data file's name, "cabinet".
std::unique_ptr<AgentProcess> startSnmpsimV3(const std::string& snmprecFile, const V3User& user);

// tests/agents/v3_impostor.py in `mode`: v2c-answer, bad-digest, unauth-report.
std::unique_ptr<AgentProcess> startV3Impostor(const std::string& mode);

// tests/agents/v3_relay.py in front of `agent`: with `log` a file name in the
// relay's work directory that receives one line per SNMPv3 request, and with
// `injectReport` an unauthenticated report before each authenticated answer.
struct V3RelayOptions {
    bool log = false;
    bool injectReport = false;
    // An authNoPriv user: the relay moves the agent's engine clock by the
    // seconds of setRelayClock (0 at first), signing its messages again as
    // this user would.
    const V3User* clockUser = nullptr;
    // Not 0: the relay drops the client's SNMPv3 message of this number
    // (from 1, probes included); after it, it sends on to `thenAgent`, or,
    // with `thenForgeReport`, answers the next probe itself with a forged
    // unauthenticated report (the agent's engine id, one boot fewer, time 1).
    int dropRequest = 0;
    const AgentProcess* thenAgent = nullptr;
    bool thenForgeReport = false;
};
std::unique_ptr<AgentProcess> startV3Relay(const AgentProcess& agent,
                                           const V3RelayOptions& options);
// From the next message on, the agent's engine time as the relay's clients
// see it is `seconds` ahead of its own.
void setRelayClock(const AgentProcess& relay, long seconds);
// The relay's lines so far ("msgid=N flags=F engine=HEX boots=N time=N salt=HEX").
std::vector<std::string> relayLog(const AgentProcess& relay);

// The agent's engine id in hex digits, as snmpd keeps it in its persistent folder.
std::string engineIdOf(const AgentProcess& agent);

}  // namespace lvc_test
