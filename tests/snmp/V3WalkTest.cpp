// SNMPv3 walks of the simulated cabinet served by snmpd with one user per
// security level and protocol: the record of each equals the v2c walk of the
// same agent byte for byte; wrong credentials fail with their cause named and
// never change the record.
#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Agents.h"
#include "Devices.h"
#include "HexBytes.h"
#include "SilentPort.h"
#include "SnmpV3Settings.h"
#include "StderrCapture.h"
#include "V3Agents.h"

namespace lvc_test {
namespace {

std::string hexOf(const lowvoltagecabinet_Data_t& r) {
    return lvc::toHex(reinterpret_cast<const unsigned char*>(&r),
                      static_cast<unsigned>(lvc::kCabinetRoundTimeOffset));
}

bool hasSecret(const std::string& text) {
    return text.find(kAuthPassphrase) != std::string::npos ||
           text.find(kPrivPassphrase) != std::string::npos ||
           text.find("wrong-passphrase") != std::string::npos;
}

struct Walk {
    std::string err;
    std::size_t sends = 0;
    lowvoltagecabinet_Data_t record{};
};

Walk walkOnce(lowvoltagecabinet& device) {
    HostCallLog calls;
    StderrCapture err;
    device.do_sample();
    return {err.text(), calls.count("SendSP", &device), recordOf(device)};
}

Json::Value reporting(Json::Value app) {
    app["walk_report"] = 1;
    app["snmp_timeout_ms"] = 500;
    app["snmp_retries"] = 0;
    return app;
}

class V3Walk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        agent_ = startSnmpdV3(cabinetDataFile(), kV3Users).release();
        Json::Value v2c(Json::objectValue);
        v2c["snmp_community"] = "Harbor57";
        auto device = makeDevice(agent_->address(), v2c);
        const Walk w = walkOnce(*device);
        ASSERT_EQ(w.sends, 1u) << w.err;
        v2cRecord_ = new std::string(hexOf(w.record));
    }
    static void TearDownTestSuite() {
        delete agent_;
        agent_ = nullptr;
        delete v2cRecord_;
        v2cRecord_ = nullptr;
    }
    static AgentProcess* agent_;
    static std::string* v2cRecord_;
};
AgentProcess* V3Walk::agent_ = nullptr;
std::string* V3Walk::v2cRecord_ = nullptr;

// Every user, with the level and protocols its agent demands: the same
// record as the v2c walk, and a report that names the security in use.
TEST_F(V3Walk, EveryLevelAndProtocolCommitsTheV2cRecord) {
    for (const V3User& user : kV3Users) {
        SCOPED_TRACE(user.name);
        auto device = makeDevice(agent_->address(), reporting(v3AppSetting(user)));
        const lvc::UsmProtocol* priv = nullptr;
        for (const lvc::UsmProtocol& p : lvc::kPrivProtocols)
            if (user.priv == p.name) priv = &p;
        if (priv != nullptr && !lvc::privProtocolAvailable(*priv)) {
            // A library without the cipher says so, once, and walks not at all.
            const Walk w = walkOnce(*device);
            EXPECT_EQ(w.sends, 0u);
            continue;
        }
        // The second walk finds the engine's boots and time already known.
        for (int round = 0; round < 2; ++round) {
            const Walk w = walkOnce(*device);
            EXPECT_EQ(w.sends, 1u) << w.err;
            EXPECT_EQ(hexOf(w.record), *v2cRecord_);
            std::string security = user.level();
            if (!user.auth.empty()) security += " " + user.auth;
            if (!user.priv.empty()) security += "/" + user.priv;
            EXPECT_NE(
                w.err.find("walk report for " + agent_->address() + " (SNMPv3 " + security + "): "),
                std::string::npos)
                << w.err;
            EXPECT_NE(w.err.find("79 stored, 0 refused, 0 missing"), std::string::npos) << w.err;
            EXPECT_FALSE(hasSecret(w.err));
        }
    }
}

// Someone on the path answers each authenticated request first with an
// unauthenticated report carrying its message id: the walk waits on for the
// agent's answer and commits the v2c record.
TEST_F(V3Walk, AnUnauthenticatedReportDoesNotEndTheWalk) {
    auto relay = startV3Relay(*agent_, {false, true});
    for (const V3User& user : {V3User{"sha", "SHA", ""}, V3User{"sha256aes", "SHA-256", "AES"}}) {
        SCOPED_TRACE(user.name);
        auto device = makeDevice(relay->address(), reporting(v3AppSetting(user)));
        const Walk w = walkOnce(*device);
        EXPECT_EQ(w.sends, 1u) << w.err;
        EXPECT_EQ(hexOf(w.record), *v2cRecord_);
        EXPECT_NE(w.err.find("79 stored, 0 refused, 0 missing"), std::string::npos) << w.err;
    }
}

// The bulk shape: a hundred repetitions, with the default message size
// (net-snmp 5.8 would advertise 1472 bytes) and with sizes the answers
// outgrow, which snmpd answers with genError: halved until they fit, said
// once, and the v2c record.
TEST_F(V3Walk, TheBulkShapeCommitsTheV2cRecordAtEveryMessageSize) {
    const V3User user{"sha256aes", "SHA-256", "AES"};
    for (const int size : {0, 1400}) {
        SCOPED_TRACE(size);
        Json::Value app = reporting(v3AppSetting(user));
        app["snmp_max_repetitions"] = 100;
        if (size != 0) app["snmp_max_message_size"] = size;
        auto device = makeDevice(agent_->address(), app);
        const Walk w = walkOnce(*device);
        EXPECT_EQ(w.sends, 1u) << w.err;
        EXPECT_EQ(hexOf(w.record), *v2cRecord_);
        const std::size_t halved = w.err.find(" at max-repetitions 100; using ");
        EXPECT_EQ(halved != std::string::npos, size != 0) << w.err;
        const Walk again = walkOnce(*device);
        EXPECT_EQ(again.sends, 1u) << again.err;
        EXPECT_EQ(again.err.find(" at max-repetitions "), std::string::npos) << again.err;
    }
}

const V3User& userNamed(const std::string& name) {
    for (const V3User& u : kV3Users)
        if (u.name == name) return u;
    throw std::runtime_error("no test user " + name);
}

struct FailureCase {
    const char* name;
    const char* user;
    const char* key;    // the setting changed, or null
    const char* value;  // its value
    const char* cause;  // in the walk report
};

TEST_F(V3Walk, WrongCredentialsFailWithTheirCauseAndKeepTheRecord) {
    const FailureCase cases[] = {
        {"wrong auth passphrase", "sha256aes", "snmp_auth_passphrase", "wrong-passphrase-1",
         "SNMPv3 wrong digest"},
        {"wrong auth protocol", "sha256aes", "snmp_auth_protocol", "SHA-512",
         "SNMPv3 wrong digest"},
        {"wrong priv passphrase", "sha256aes", "snmp_priv_passphrase", "wrong-passphrase-2",
         "status=2"},
        {"wrong priv protocol", "sha256aes", "snmp_priv_protocol", "DES", "status=2"},
        {"unknown user", "sha256aes", "snmp_security_name", "nobody", "SNMPv3 unknown user"},
        {"wrong engine id", "sha256aes", "snmp_security_engine_id", "80001f8880aabbccdd00112233",
         "SNMPv3 unknown engine id"},
        {"level above the user's", "sha", "snmp_security_level", "authPriv", "SNMPv3"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value app = reporting(v3AppSetting(userNamed(c.user)));
        if (std::string(c.key) == "snmp_security_level") {
            app["snmp_priv_protocol"] = "AES";
            app["snmp_priv_passphrase"] = kPrivPassphrase;
        }
        app[c.key] = c.value;
        auto device = makeDevice(agent_->address(), app);
        const std::string before = hexOf(recordOf(*device));
        const Walk w = walkOnce(*device);
        EXPECT_EQ(w.sends, 0u);
        EXPECT_EQ(hexOf(w.record), before);
        EXPECT_NE(w.err.find("lowvoltagecabinet: SNMP walk failed for " + agent_->address()),
                  std::string::npos)
            << w.err;
        EXPECT_NE(w.err.find(c.cause), std::string::npos) << w.err;
        EXPECT_FALSE(hasSecret(w.err)) << w.err;
        // The causes SNMPv3 adds have a line of their own after the walk-failed line.
        const std::string cause = c.cause;
        if (cause.rfind("SNMPv3 ", 0) == 0) {
            const std::size_t failedAt = w.err.find("lowvoltagecabinet: SNMP walk failed for ");
            const std::size_t lineAt =
                w.err.find("lowvoltagecabinet: SNMPv3 walk of " + agent_->address() +
                           " failed: " + cause.substr(7));
            EXPECT_NE(lineAt, std::string::npos) << w.err;
            EXPECT_LT(failedAt, lineAt) << w.err;
        }
    }
    // The line comes without the walk report too.
    Json::Value app = v3AppSetting(userNamed("sha256aes"));
    app["snmp_security_name"] = "nobody";
    app["snmp_timeout_ms"] = 500;
    app["snmp_retries"] = 0;
    auto device = makeDevice(agent_->address(), app);
    const Walk w = walkOnce(*device);
    EXPECT_EQ(w.err, "lowvoltagecabinet: SNMP walk failed for " + agent_->address() +
                         " (status=1, errstat=-1)\nlowvoltagecabinet: SNMPv3 walk of " +
                         agent_->address() + " failed: unknown user\n");
}

// An answer that the level does not vouch for never reaches the record: a
// v1 or v2c answer with the request's id, a v3 answer whose digest is wrong,
// an unauthenticated answer or report. net-snmp 5.9 itself drops some of
// them that 5.8 hands over; the unauthenticated GET with the request's id
// reaches the walk's session in both, whose trust check alone refuses it.
TEST(V3Trust, UntrustedAnswersNeverChangeTheRecord) {
    struct Case {
        const char* mode;
        const char* level;
        const char* cause;
    };
    const Case cases[] = {
        // net-snmp 5.9 drops the v2c answer as unparsable for a v3 session;
        // 5.8 hands it over, and the walk's session refuses it: both time out.
        {"v2c-answer", "authNoPriv", "status=2"},
        {"v2c-answer", "authPriv", "status=2"},
        {"bad-digest", "authNoPriv", "status=2"},
        {"bad-digest", "authPriv", "status=2"},
        {"unauth-report", "authNoPriv", "SNMPv3 wrong digest"},
        {"unauth-report", "authPriv", "SNMPv3 wrong digest"},
        {"v1-answer", "authNoPriv", "status=2"},  // as v2c-answer
        {"v1-answer", "authPriv", "status=2"},
        {"noauth-answer", "authPriv", "status=2"},
        {"noauth-get", "authNoPriv",
         "status=2 (Timeout), answers dropped by net-snmp meanwhile: 1 answer below"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " at " + c.level);
        auto impostor = startV3Impostor(c.mode);
        V3User user{"sha256aes", "SHA", c.level == std::string("authPriv") ? "AES" : ""};
        auto device = makeDevice(impostor->address(), reporting(v3AppSetting(user)));
        const std::string before = hexOf(recordOf(*device));
        const Walk w = walkOnce(*device);
        EXPECT_EQ(w.sends, 0u);
        EXPECT_EQ(hexOf(w.record), before);
        EXPECT_NE(w.err.find("lowvoltagecabinet: SNMP walk failed for " + impostor->address()),
                  std::string::npos)
            << w.err;
        EXPECT_NE(w.err.find(c.cause), std::string::npos) << w.err;
    }
}

// The two walks after an agent's engine went back: how many failed, and
// what they wrote on standard error.
std::pair<unsigned, std::string> twoWalksAfterGoingBack(lowvoltagecabinet& device) {
    unsigned failures = 0;
    std::string err;
    for (int walk = 0; walk < 2; ++walk) {
        const Walk w = walkOnce(device);
        err += w.err;
        if (w.sends == 0) ++failures;
    }
    return {failures, err};
}

// snmpd restarted between walks with the same engine id: one more boot and a
// clock from zero; or, having lost its count, fewer boots than before, which
// net-snmp would refuse for ever: one failed walk at most, one line naming
// the old and new boots, then the walks commit again.
TEST(V3Restart, TheWalksAfterARestartCommit) {
    auto agent = startSnmpdV3(cabinetDataFile(), kV3Users);
    const V3User& user = userNamed("sha256aes");
    // The first restart makes snmpd keep its engine id from then on.
    restartSnmpd(*agent);
    auto device = makeDevice(agent->address(), reporting(v3AppSetting(user)));
    const Walk first = walkOnce(*device);
    ASSERT_EQ(first.sends, 1u) << first.err;

    restartSnmpd(*agent);
    const Walk rebooted = walkOnce(*device);
    EXPECT_EQ(rebooted.sends, 1u) << rebooted.err;
    EXPECT_EQ(hexOf(rebooted.record), hexOf(first.record));

    restartSnmpd(*agent, "Harbor57", 1);
    const auto [failures, err] = twoWalksAfterGoingBack(*device);
    const Walk after = walkOnce(*device);
    EXPECT_EQ(after.sends, 1u) << err << after.err;
    EXPECT_LE(failures, 1u) << err;
    EXPECT_NE(err.find("lowvoltagecabinet: SNMPv3 engine of " + agent->address() +
                       " went back from boots "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(" to boots 1, "), std::string::npos) << err;
}

// The agent's clock goes back by more than the time window while its boots
// stay the same (a relay shows the agent's engine time a day ahead, signing
// its messages again, and then shows it as it is): as with fewer boots, one
// failed walk at most, one line naming the boots, which stayed, then the
// walks commit again.
TEST(V3Restart, AClockGoneBackWithTheSameBootsIsFoundAgain) {
    auto agent = startSnmpdV3(cabinetDataFile(), kV3Users);
    const V3User& user = userNamed("sha256");
    V3RelayOptions options;
    options.clockUser = &user;
    auto relay = startV3Relay(*agent, options);
    setRelayClock(*relay, 86400);
    auto device = makeDevice(relay->address(), reporting(v3AppSetting(user)));
    const Walk first = walkOnce(*device);
    ASSERT_EQ(first.sends, 1u) << first.err;
    const Walk ahead = walkOnce(*device);
    ASSERT_EQ(ahead.sends, 1u) << ahead.err;

    setRelayClock(*relay, 0);
    const auto [failures, err] = twoWalksAfterGoingBack(*device);
    const Walk after = walkOnce(*device);
    EXPECT_EQ(after.sends, 1u) << err << after.err;
    EXPECT_EQ(hexOf(after.record), hexOf(first.record));
    EXPECT_LE(failures, 1u) << err;
    const std::string line =
        "lowvoltagecabinet: SNMPv3 engine of " + relay->address() + " went back from boots ";
    const std::size_t at = err.find(line);
    ASSERT_NE(at, std::string::npos) << err;
    const std::string rest = err.substr(at + line.size());
    const std::string boots = rest.substr(0, rest.find(','));
    EXPECT_NE(rest.find(" to boots " + boots + ", "), std::string::npos) << err;
}

// The engine id is learnt from the first authenticated walk: later walks
// make no discovery, and an agent that then shows another engine id fails
// the walk with a line that names the id it claims, keeping the record.
TEST(V3EngineId, TheLearntEngineIdIsKept) {
    auto agent = startSnmpdV3(cabinetDataFile(), kV3Users);
    const V3User& user = userNamed("sha256aes");
    auto device = makeDevice(agent->address(), reporting(v3AppSetting(user)));
    auto requests = [](const std::string& err) {
        const std::size_t at = err.find("): ");
        return at == std::string::npos ? -1 : std::stoi(err.substr(at + 3));
    };
    const Walk first = walkOnce(*device);
    ASSERT_EQ(first.sends, 1u) << first.err;
    const Walk second = walkOnce(*device);
    EXPECT_EQ(second.sends, 1u) << second.err;
    EXPECT_EQ(requests(second.err) + 1, requests(first.err)) << first.err << second.err;

    const std::string was = engineIdOf(*agent);
    restartSnmpdAsNewEngine(*agent);
    const std::string now = engineIdOf(*agent);
    ASSERT_NE(was, now);
    // Ku went with the first walk: the device has no keys for the new engine,
    // so it cannot vouch for the change, whoever makes it.
    const std::string before = hexOf(recordOf(*device));
    for (int walk = 0; walk < 2; ++walk) {
        SCOPED_TRACE(walk);
        const Walk w = walkOnce(*device);
        EXPECT_EQ(w.sends, 0u) << w.err;
        EXPECT_EQ(hexOf(w.record), before);
        EXPECT_NE(w.err.find("lowvoltagecabinet: SNMPv3 agent at " + agent->address() +
                             " claims engine id " + now +
                             ", which does not authenticate with this device's keys; the "
                             "record is kept"),
                  std::string::npos)
            << w.err;
        EXPECT_NE(w.err.find("lowvoltagecabinet: SNMPv3 walk of " + agent->address() +
                             " failed: engine id " + now + " does not authenticate"),
                  std::string::npos)
            << w.err;
        EXPECT_EQ(w.err.find(" changed from "), std::string::npos) << w.err;
    }
    // A settings step learns afresh.
    Json::Value config(Json::objectValue);
    config["appSetting"] = reporting(v3AppSetting(user));
    device->InitSetting(config);
    const Walk relearnt = walkOnce(*device);
    EXPECT_EQ(relearnt.sends, 1u) << relearnt.err;
}

// The client's SNMPv3 messages of a first walk of an engine new to the
// process, in the one-variable shape: the discovery request, the first request, its
// resend after the authenticated "not in time window" report, and the 90
// requests after it.
constexpr int kFirstWalkMessages = 93;

Json::Value oneVariableShape(const V3User& user) {
    Json::Value app = reporting(v3AppSetting(user));
    app["snmp_max_repetitions"] = 1;
    return app;
}

// A path that changes under the device: the relay drops one request and
// sends what follows to another agent with the same user (whose engine
// authenticates with the device's keys) or to an impostor that answers with
// unauthenticated reports. Dropped at the last request of the first walk,
// the engine is kept all the same, from the walk's first authenticated
// answer; dropped at the first of the second, the device holds no Ku by
// then. The change is offered only when the other engine authenticated;
// either way no walk stores a value of it and the record stays.
TEST(V3EngineId, AnotherEngineIsOfferedOnlyWhenItAuthenticates) {
    auto second = startSnmpdV3(cabinetDataFile(), kV3Users);
    auto impostor = startV3Impostor("unauth-report");
    const V3User& user = userNamed("sha256aes");
    struct Case {
        const char* name;
        int dropRequest;
        const AgentProcess* then;
        bool offered;
    };
    const Case cases[] = {
        {"another agent, from the last request of the first walk", kFirstWalkMessages, second.get(),
         true},
        {"an impostor, from the last request of the first walk", kFirstWalkMessages, impostor.get(),
         false},
        {"an impostor, from the second walk", kFirstWalkMessages + 1, impostor.get(), false},
    };
    const std::string impostorId = "80001f8880c0ffee0012345678";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An engine new to the process: its first request is sent twice.
        auto agent = startSnmpdV3(cabinetDataFile(), kV3Users);
        const std::string was = engineIdOf(*agent);
        V3RelayOptions options;
        options.dropRequest = c.dropRequest;
        options.thenAgent = c.then;
        auto relay = startV3Relay(*agent, options);
        auto device = makeDevice(relay->address(), oneVariableShape(user));
        const std::string now = c.then == impostor.get() ? impostorId : engineIdOf(*second);
        const std::string offered = "lowvoltagecabinet: SNMPv3 engine id of " + relay->address() +
                                    " changed from " + was + " to " + now +
                                    "; set snmp_security_engine_id to " + now + " to accept it";
        const std::string refused = "lowvoltagecabinet: SNMPv3 agent at " + relay->address() +
                                    " claims engine id " + now +
                                    ", which does not authenticate with this device's keys; "
                                    "the record is kept";
        std::string err;
        std::string first;
        for (int walk = 0; walk < 3; ++walk) {
            const Walk w = walkOnce(*device);
            if (walk == 0) first = hexOf(w.record);
            err += w.err;
            if (walk == 0 && c.dropRequest > kFirstWalkMessages) continue;  // it committed
            EXPECT_EQ(w.err.find("79 stored"), std::string::npos) << w.err;
            EXPECT_EQ(w.sends, 0u) << w.err;
            EXPECT_EQ(hexOf(w.record), first);
            EXPECT_NE(w.err.find(c.offered ? offered : refused), std::string::npos) << w.err;
            EXPECT_EQ(w.err.find(c.offered ? refused : offered), std::string::npos) << w.err;
        }
        EXPECT_EQ(err.find("went back"), std::string::npos) << err;
    }
}

// After a walk that lost a request, someone on the path answers the discovery
// first with an unauthenticated report in the agent's name, one boot behind
// at time 1: it moves nothing, gives no line, and the next walk starts from
// the boots and time the agent's authenticated messages gave.
TEST(V3EngineId, AForgedReportMovesNoEngineClock) {
    auto agent = startSnmpdV3(cabinetDataFile(), kV3Users);
    V3RelayOptions options;
    options.log = true;
    options.dropRequest = kFirstWalkMessages + 1;
    options.thenForgeReport = true;
    auto relay = startV3Relay(*agent, options);
    auto device = makeDevice(relay->address(), oneVariableShape(userNamed("sha256aes")));
    const Walk first = walkOnce(*device);
    ASSERT_EQ(first.sends, 1u) << first.err;
    const Walk dropped = walkOnce(*device);
    EXPECT_EQ(dropped.sends, 0u) << dropped.err;
    EXPECT_EQ(dropped.err.find("went back"), std::string::npos) << dropped.err;
    const std::size_t sentBefore = relayLog(*relay).size();
    const Walk next = walkOnce(*device);
    EXPECT_EQ(next.sends, 1u) << next.err;
    EXPECT_EQ(next.err.find("went back"), std::string::npos) << next.err;
    const std::vector<std::string> sent = relayLog(*relay);
    ASSERT_GT(sent.size(), sentBefore);
    EXPECT_EQ(sent[sentBefore].find(" boots=0 time=0 "), std::string::npos) << sent[sentBefore];
}

// With its engine id in the settings the walk skips discovery: one request
// fewer than with discovery, and the same record.
TEST(V3EngineId, AConfiguredEngineIdSkipsDiscovery) {
    auto agent = startSnmpdV3(cabinetDataFile(), kV3Users);
    const V3User& user = userNamed("sha256aes");
    Json::Value app = reporting(v3AppSetting(user));
    auto discovering = makeDevice(agent->address(), app);
    const Walk discovered = walkOnce(*discovering);
    ASSERT_EQ(discovered.sends, 1u) << discovered.err;

    app["snmp_security_engine_id"] = engineIdOf(*agent);
    auto configured = makeDevice(agent->address(), app);
    const Walk known = walkOnce(*configured);
    EXPECT_EQ(known.sends, 1u) << known.err;
    EXPECT_EQ(hexOf(known.record), hexOf(discovered.record));
    auto requests = [](const std::string& err) {
        const std::size_t at = err.find("): ");
        return at == std::string::npos ? -1 : std::stoi(err.substr(at + 3));
    };
    EXPECT_EQ(requests(known.err) + 1, requests(discovered.err)) << known.err << discovered.err;
}

// A silent agent, with the walk's bound well inside the time-out and its
// retry: the walk ends at the bound in either version, the engine id
// discovery of SNMPv3 included, and tells it in the same words.
TEST(V3Bound, ASilentAgentEndsTheWalkAtItsBoundInEitherVersion) {
    const Json::Value versions[] = {Json::Value(Json::objectValue),
                                    v3AppSetting({"sha256aes", "SHA-256", "AES"})};
    for (Json::Value app : versions) {
        SCOPED_TRACE(app.isMember("snmp_version") ? "SNMPv3" : "v2c");
        app["walk_report"] = 1;
        app["snmp_timeout_ms"] = 3000;
        app["snmp_retries"] = 1;
        app["snmp_max_walk_seconds"] = 1;
        SilentPort agent;
        auto device = makeDevice(agent.address(), app);

        const auto started = std::chrono::steady_clock::now();
        const Walk w = walkOnce(*device);
        const auto took = std::chrono::steady_clock::now() - started;

        EXPECT_EQ(w.sends, 0u);
        const std::string line =
            "lowvoltagecabinet: SNMP walk of " + agent.address() + " stopped after 1 second\n";
        EXPECT_EQ(w.err.substr(0, line.size()), line) << w.err;
        EXPECT_NE(w.err.find("stopped after 1 second", line.size()), std::string::npos)
            << "the walk report names the bound: " << w.err;
        // A try alone lasts 3 s; the bound is 1 s.
        EXPECT_GE(took, std::chrono::seconds(1));
        EXPECT_LT(took, std::chrono::milliseconds(1500)) << w.err;
    }
}

}  // namespace
}  // namespace lvc_test
