// Whose datagrams a walk reads and counts: only its agent's. Another socket
// of the same host that finds the walk's port cannot feed it answers, nor
// make it parse or log anything; and a device's walk report tells what its
// own session received, not what other devices' sessions did meanwhile.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Agents.h"
#include "Devices.h"
#include "ExpectedRecord.h"
#include "Snmprec.h"
#include "StderrCapture.h"
#include "V3Agents.h"
#include "WalkSession.h"

namespace lvc_test {
namespace {

// BER, enough for a v2c answer of a few short bindings.
std::string tlv(unsigned char tag, const std::string& body) {
    std::string out(1, static_cast<char>(tag));
    if (body.size() >= 0x80) out += static_cast<char>(0x81);
    out += static_cast<char>(body.size());
    return out + body;
}

std::string integer(long long value) {
    std::string bytes;
    do {
        bytes.insert(bytes.begin(), static_cast<char>(value & 0xff));
        value >>= 8;
    } while (value != 0 && value != -1);
    if (value == 0 && (bytes[0] & 0x80) != 0) bytes.insert(bytes.begin(), '\0');
    if (value == -1 && (bytes[0] & 0x80) == 0) bytes.insert(bytes.begin(), '\xff');
    return tlv(0x02, bytes);
}

std::string oidBer(const std::vector<oid>& parts) {
    std::string body(1, static_cast<char>(parts[0] * 40 + parts[1]));
    for (std::size_t i = 2; i < parts.size(); ++i) {
        std::string digits(1, static_cast<char>(parts[i] & 0x7f));
        for (oid rest = parts[i] >> 7; rest != 0; rest >>= 7)
            digits.insert(digits.begin(), static_cast<char>(0x80 | (rest & 0x7f)));
        body += digits;
    }
    return tlv(0x06, body);
}

std::string v2cAnswer(const std::string& community, long long reqid, const std::string& name,
                      const std::string& value) {
    const std::string bindings = tlv(0x30, tlv(0x30, name + value));
    const std::string pdu = tlv(0xa2, integer(reqid) + integer(0) + integer(0) + bindings);
    return tlv(0x30, integer(1) + tlv(0x04, community) + pdu);
}

// The first walk request the agent logged (its sender's port and request
// id), waited for at most `timeout`.
Json::Value firstWalkRequest(const AgentProcess& agent, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        const std::vector<Json::Value> requests = agent.walkRequests();
        if (!requests.empty()) return requests.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Json::Value();
}

// Sends each datagram from a socket of its own on `from`:`fromPort` (0: any)
// to 127.0.0.1:`port`.
void sendFrom(const char* from, int fromPort, int port, const std::vector<std::string>& datagrams) {
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_port = htons(static_cast<std::uint16_t>(fromPort));
    ASSERT_EQ(inet_pton(AF_INET, from, &own.sin_addr), 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&own), sizeof(own)), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (const std::string& d : datagrams)
        EXPECT_EQ(
            sendto(sock, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)),
            static_cast<ssize_t>(d.size()));
    close(sock);
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The lines of `text` that name `address`.
std::string linesAbout(const std::string& text, const std::string& address) {
    std::string out;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(begin, end - begin);
        if (line.find(address + ":") != std::string::npos ||
            line.find(address + " ") != std::string::npos)
            out += line + "\n";
        begin = end + 1;
    }
    return out;
}

const std::string kFirstField = "1.3.6.1.4.1.2011.6.178.1.1.9.12.1.1.2.4112";

struct Intrusion {
    const char* what;
    const char* fault;
    const char* from;     // the intruder's address
    bool fromAgentsPort;  // and the agent's port, else any
    bool forge;           // a well-formed answer with the request's id follows the bad ones
    // The walk report's text after the counts of variables and time.
    const char* report;
};

// While the walk's first request waits for the agent (late, or silent),
// another port of this host, or another address, sends the walk's port three
// answers of a type no SNMP has (0x4c), and then perhaps a well-formed answer
// with the request's own id: none of them may be parsed, logged, counted or
// taken.
const Intrusion kIntrusions[] = {
    {"a late agent: its record", "slow:700", "127.0.0.1", false, true,
     "; 79 stored, 0 refused, 0 missing\n"},
    {"a silent agent: a plain time-out", "silent", "127.0.0.1", false, false,
     "; failed at request 1: status=2 (Timeout); 0 decoded (none kept), 0 refused, "
     "79 missing\n"},
    {"another address, the agent's port", "slow:700", "127.0.0.2", true, true,
     "; 79 stored, 0 refused, 0 missing\n"},
};

TEST(AnswerSource, DatagramsFromAnotherSourceNeverReachTheWalk) {
    const std::string first = oidBer(parseOid(kFirstField));
    for (const Intrusion& c : kIntrusions) {
        SCOPED_TRACE(c.what);
        ScriptedAgentOptions options;
        options.fault = c.fault;
        auto agent = startScriptedAgent(options);
        Json::Value app(Json::objectValue);
        app["snmp_timeout_ms"] = 1500;
        app["snmp_retries"] = 0;
        app["snmp_max_repetitions"] = 200;
        app["walk_report"] = 1;
        auto device = makeDevice(agent->address(), app);

        std::thread intruder([&] {
            const Json::Value request = firstWalkRequest(*agent, std::chrono::seconds(5));
            ASSERT_TRUE(request.isObject()) << "the walk sent no request";
            const int port = request["port"].asInt();
            const long long reqid = request["reqid"].asInt64();
            const std::string badType = v2cAnswer("Harbor57", reqid, first, tlv(0x4c, "\x01"));
            std::vector<std::string> datagrams{badType, badType, badType};
            if (c.forge) datagrams.push_back(v2cAnswer("Harbor57", reqid, first, integer(987654)));
            sendFrom(c.from, c.fromAgentsPort ? agent->port() : 0, port, datagrams);
        });
        std::string err;
        {
            StderrCapture capture;
            device->do_sample();
            err = capture.text();
        }
        intruder.join();

        EXPECT_EQ(occurrences(err, "bad type returned"), 0u) << err;
        const std::size_t line = err.find("walk report for ");
        ASSERT_NE(line, std::string::npos) << err;
        EXPECT_EQ(err.substr(std::min(err.find(';', line), err.size())), c.report) << err;
        if (c.forge) {
            const lowvoltagecabinet_Data_t want = expectedRecord(
                readSnmprec(cabinetDataFile()), lowvoltagecabinet_Data_t{}, kTestDataId);
            const lowvoltagecabinet_Data_t got = recordOf(*device);
            EXPECT_EQ(std::memcmp(&got, &want, lvc::kCabinetRoundTimeOffset), 0);
        }
    }
}

// True when this host has IPv6 loopback.
bool haveIpv6Loopback() {
    const int sock = socket(AF_INET6, SOCK_DGRAM, 0);
    if (sock < 0) return false;
    sockaddr_in6 own{};
    own.sin6_family = AF_INET6;
    own.sin6_addr = in6addr_loopback;
    const bool bound = bind(sock, reinterpret_cast<const sockaddr*>(&own), sizeof(own)) == 0;
    close(sock);
    return bound;
}

// True when "localhost" resolves to 127.0.0.1 here (a bare root may have no
// hosts file).
bool localhostIsLoopback() {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo("localhost", nullptr, &hints, &found) != 0) return false;
    const bool loopback =
        found != nullptr && reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr ==
                                htonl(INADDR_LOOPBACK);
    freeaddrinfo(found);
    return loopback;
}

// The session's socket is tied to the address it sends to, in each form an
// address may take, v2c and SNMPv3 alike: getpeername() names the agent.
TEST(AnswerSource, TheWalksSocketIsTiedToTheAgentsAddress) {
    const int port = freeUdpPort();
    struct Peer {
        std::string address;
        int family;
        const char* host;
    };
    std::vector<Peer> peers = {
        {"127.0.0.1:" + std::to_string(port), AF_INET, "127.0.0.1"},
        {"udp:127.0.0.1:" + std::to_string(port), AF_INET, "127.0.0.1"},
    };
    if (localhostIsLoopback())
        peers.push_back({"localhost:" + std::to_string(port), AF_INET, "127.0.0.1"});
    if (haveIpv6Loopback())
        peers.push_back({"udp6:[::1]:" + std::to_string(port), AF_INET6, "::1"});
    const Json::Value v2c(Json::objectValue);
    const Json::Value v3 = v3AppSetting(kV3Users.front());
    for (const Peer& peer : peers) {
        for (const Json::Value* app : {&v2c, &v3}) {
            SCOPED_TRACE(peer.address + (app == &v3 ? " SNMPv3" : " v2c"));
            lvc::SessionSettings settings = lvc::readSessionSettings(*app, peer.address);
            settings.security = lvc::readVersionSettings(*app, peer.address);
            if (settings.security.v3) settings.version = SNMP_VERSION_3;
            const std::unique_ptr<lvc::WalkSession> session = lvc::WalkSession::open(settings);
            ASSERT_NE(session, nullptr);
            const netsnmp_transport* transport = snmp_sess_transport(session->handle());
            ASSERT_NE(transport, nullptr);

            sockaddr_storage got{};
            socklen_t length = sizeof(got);
            ASSERT_EQ(getpeername(transport->sock, reinterpret_cast<sockaddr*>(&got), &length), 0)
                << std::strerror(errno);
            ASSERT_EQ(got.ss_family, peer.family);
            char host[INET6_ADDRSTRLEN] = {};
            const void* raw = nullptr;
            int gotPort = 0;
            if (peer.family == AF_INET) {
                const auto* in = reinterpret_cast<const sockaddr_in*>(&got);
                raw = &in->sin_addr;
                gotPort = ntohs(in->sin_port);
            } else {
                const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&got);
                raw = &in6->sin6_addr;
                gotPort = ntohs(in6->sin6_port);
            }
            ASSERT_NE(inet_ntop(peer.family, raw, host, sizeof(host)), nullptr);
            EXPECT_EQ(std::string(host) + " " + std::to_string(gotPort),
                      std::string(peer.host) + " " + std::to_string(port));
        }
    }
}

// One device's agent stays silent while another device, in the same
// process, walks an agent whose every answer net-snmp cannot parse: the
// silent one's report and failure line tell a plain time-out, the other's
// tell its own parse errors.
TEST(AnswerSource, AWalkReportCountsOnlyItsOwnSession) {
    auto silentAgent = startFaultyAgent("silent", 0);
    auto noisyAgent = startFaultyAgent("long-name", 0);
    Json::Value silentApp(Json::objectValue);
    silentApp["snmp_timeout_ms"] = 1500;
    silentApp["snmp_retries"] = 0;
    silentApp["walk_report"] = 1;
    Json::Value noisyApp = silentApp;
    noisyApp["snmp_timeout_ms"] = 200;
    auto silent = makeDevice(silentAgent->address(), silentApp);
    auto noisy = makeDevice(noisyAgent->address(), noisyApp);

    std::string err;
    {
        StderrCapture capture;
        std::thread noise([&] {
            // Walks while the silent device's request waits.
            for (int i = 0; i < 5; ++i) noisy->do_sample();
        });
        silent->do_sample();
        noise.join();
        err = capture.text();
    }

    const std::string silentLines = std::regex_replace(linesAbout(err, silentAgent->address()),
                                                       std::regex(", [0-9]+ ms;"), ", T ms;");
    EXPECT_EQ(silentLines, "lowvoltagecabinet: SNMP walk failed for " + silentAgent->address() +
                               " (status=2, errstat=-1)\n"
                               "lowvoltagecabinet: walk report for " +
                               silentAgent->address() +
                               ": 1 request, 0 variables, T ms; failed at request 1: status=2 "
                               "(Timeout); 0 decoded (none kept), 0 refused, 79 missing\n");
    const std::string noisyLines = linesAbout(err, noisyAgent->address());
    EXPECT_EQ(occurrences(noisyLines,
                          "status=2 (Timeout), answers dropped by net-snmp meanwhile: "
                          "1 parse error; "),
              5u)
        << noisyLines;
}

}  // namespace
}  // namespace lvc_test
