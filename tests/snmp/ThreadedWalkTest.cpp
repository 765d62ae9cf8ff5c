// A device on its own sampling thread against snmpsim.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "AgentEngine.h"
#include "Agents.h"
#include "Devices.h"
#include "ExpectedRecord.h"
#include "NetSnmpLock.h"
#include "SessionSettings.h"
#include "SilentPort.h"
#include "V3Agents.h"
#include "WalkSession.h"

namespace lvc_test {
namespace {

TEST(ThreadedWalk, ThreadCommitsWhileTheHostConfiguresAndReads) {
    auto agent = startSnmpsim(cabinetDataFile(), "cabinet");
    HostCallLog calls;
    Json::Value app(Json::objectValue);
    app["snmp_community"] = "cabinet";
    auto device = makeThreadedDevice(agent->address(), app);

    EXPECT_EQ(device->RefreshStatus(), 0);  // the thread walks, not the caller
    // The host may configure the device again while its thread walks: the
    // walk works on its own copy of the session settings.
    Json::Value config(Json::objectValue);
    config["appSetting"] = app;
    config["appSetting"]["snmp_timeout_ms"] = 2000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!calls.waitFor("SendSP", 1, std::chrono::milliseconds(5), device.get()) &&
           std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(device->InitSetting(config), 1);
        recordOf(*device);
    }
    ASSERT_TRUE(calls.waitFor("SendSP", 1, std::chrono::seconds(1), device.get()));
    // Readers of the record on another thread see whole records only.
    const lowvoltagecabinet_Data_t got = recordOf(*device);
    const lowvoltagecabinet_Data_t want =
        expectedRecord(readSnmprec(cabinetDataFile()), lowvoltagecabinet_Data_t{}, kTestDataId);
    EXPECT_EQ(std::memcmp(&got, &want, lvc::kCabinetRoundTimeOffset), 0);

    device.reset();  // joins the thread
    const std::size_t sent = calls.count("SendSP");
    EXPECT_GE(sent, 1u);
}

// Devices of one process walk on their threads at the same time, each with
// its own session.
TEST(ThreadedWalk, SeveralDevicesWalkAtOnce) {
    auto agent = startSnmpsim(cabinetDataFile(), "cabinet");
    HostCallLog calls;
    Json::Value app(Json::objectValue);
    app["snmp_community"] = "cabinet";
    std::vector<std::unique_ptr<lowvoltagecabinet>> devices;
    for (int i = 0; i < 8; ++i)
        devices.push_back(makeThreadedDevice(agent->address(), app, 100 + i));

    for (const auto& device : devices) {
        SCOPED_TRACE(device->dataId);
        ASSERT_TRUE(calls.waitFor("SendSP", 1, std::chrono::seconds(30), device.get()));
        const lowvoltagecabinet_Data_t want = expectedRecord(
            readSnmprec(cabinetDataFile()), lowvoltagecabinet_Data_t{}, device->dataId);
        const lowvoltagecabinet_Data_t got = recordOf(*device);
        EXPECT_EQ(std::memcmp(&got, &want, lvc::kCabinetRoundTimeOffset), 0);
    }
    devices.clear();
}

// Thousands of devices walk in one process: a v2c request, whose messages
// reach none of net-snmp's shared state, must not queue behind the others on
// the process-wide lock. Here another thread holds that lock all through
// the request, which is answered all the same.
TEST(ThreadedWalk, AV2cRequestIsAnsweredWhileTheProcessWideLockIsHeld) {
    auto agent = startSnmpd(cabinetDataFile(), "cabinet");
    Json::Value app(Json::objectValue);
    app["snmp_community"] = "cabinet";
    app["snmp_timeout_ms"] = 2000;
    app["snmp_retries"] = 0;
    const std::unique_ptr<lvc::WalkSession> session =
        lvc::WalkSession::open(lvc::readSessionSettings(app, agent->address()));
    ASSERT_NE(session, nullptr);
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GETNEXT);
    const oid enterprises[] = {1, 3, 6, 1, 4, 1};
    snmp_add_null_var(pdu, enterprises, sizeof(enterprises) / sizeof(enterprises[0]));
    const lvc::StopSignal stop;

    std::unique_lock<std::mutex> held(lvc::netSnmpMutex());
    auto answered = std::async(std::launch::async, [&] {
        const lvc::RequestResult r = session->request(
            pdu, stop, std::chrono::steady_clock::now() + std::chrono::seconds(20));
        return r.status == STAT_SUCCESS && r.answer != nullptr;
    });
    // Bounded: a request that waits for the lock is let go after 20 s.
    const bool beforeRelease =
        answered.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    held.unlock();
    EXPECT_TRUE(beforeRelease) << "the request waited for the process-wide lock";
    EXPECT_TRUE(answered.get());
}

// An SNMPv3 request holds the process-wide lock only while net-snmp encodes,
// parses, resends or ends one of its messages: when the walk's deadline
// comes before the try's time-out, nothing is due, and the request ends at
// the deadline while another thread holds the lock. A try whose time-out
// does come is still sent again, and the request then times out.
TEST(ThreadedWalk, AV3RequestTakesTheProcessWideLockOnlyForItsMessages) {
    struct Case {
        const char* name;
        int timeoutMs;
        int retries;
        std::chrono::milliseconds deadline;
        bool holdLock;  // from its first datagram on
        int datagrams;  // that reach the agent
        bool overtime;  // or else timed out
    };
    const Case cases[] = {
        {"deadline first", 10000, 0, std::chrono::milliseconds(400), true, 1, true},
        {"tries time out", 150, 1, std::chrono::milliseconds(10000), false, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SilentPort agent;
        Json::Value app = v3AppSetting(kV3Users.front());
        app["snmp_security_engine_id"] = "80001f8880c0ffee0012345678";
        app["snmp_timeout_ms"] = c.timeoutMs;
        app["snmp_retries"] = c.retries;
        lvc::SessionSettings settings = lvc::readSessionSettings(app, agent.address());
        settings.security = lvc::readVersionSettings(app, agent.address());
        ASSERT_TRUE(settings.security.v3);
        settings.version = SNMP_VERSION_3;
        const std::unique_ptr<lvc::WalkSession> session = lvc::WalkSession::open(settings);
        ASSERT_NE(session, nullptr);
        netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GETNEXT);
        const oid enterprises[] = {1, 3, 6, 1, 4, 1};
        snmp_add_null_var(pdu, enterprises, sizeof(enterprises) / sizeof(enterprises[0]));
        const lvc::StopSignal stop;

        auto ended = std::async(std::launch::async, [&] {
            return session->request(pdu, stop, std::chrono::steady_clock::now() + c.deadline);
        });
        ASSERT_TRUE(agent.received(10000));
        std::unique_lock<std::mutex> held(lvc::netSnmpMutex(), std::defer_lock);
        if (c.holdLock) held.lock();
        // Bounded: a request that waits for the lock is let go after 20 s.
        const bool beforeRelease =
            ended.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        if (c.holdLock) held.unlock();
        EXPECT_TRUE(beforeRelease) << "the request waited for the process-wide lock";
        const lvc::RequestResult r = ended.get();
        EXPECT_EQ(r.overtime, c.overtime);
        if (!c.overtime) {
            EXPECT_EQ(r.status, STAT_TIMEOUT);
        }
        EXPECT_EQ(agent.drain(), c.datagrams);
    }
}

// What the session's transport is asked to send, and whether another thread
// could take the process-wide lock meanwhile.
struct SendsSeen {
    int (*send)(netsnmp_transport*, const void*, int, void**, int*) = nullptr;
    std::vector<bool> lockFree;
    bool refuse = false;  // as a firewall that refuses the datagram
};
SendsSeen sendsSeen;

int seeSend(netsnmp_transport* t, const void* packet, int length, void** opaque, int* olength) {
    auto free = std::async(std::launch::async, [] {
        if (!lvc::netSnmpMutex().try_lock()) return false;
        lvc::netSnmpMutex().unlock();
        return true;
    });
    sendsSeen.lockFree.push_back(free.get());
    if (sendsSeen.refuse) {
        errno = EPERM;
        return -1;
    }
    return sendsSeen.send(t, packet, length, opaque, olength);
}

// What the session's transport is asked to receive, likewise.
struct ReceivesSeen {
    int (*receive)(netsnmp_transport*, void*, int, void**, int*) = nullptr;
    std::vector<bool> lockFree;
};
ReceivesSeen receivesSeen;

int seeReceive(netsnmp_transport* t, void* packet, int length, void** opaque, int* olength) {
    auto free = std::async(std::launch::async, [] {
        if (!lvc::netSnmpMutex().try_lock()) return false;
        lvc::netSnmpMutex().unlock();
        return true;
    });
    receivesSeen.lockFree.push_back(free.get());
    return receivesSeen.receive(t, packet, length, opaque, olength);
}

// An SNMPv3 message is encoded under the process-wide lock, but its datagram
// goes out after the hold, the first try's and the one net-snmp sends again
// at its time-out alike: a send on loopback runs the agent's side of the
// network stack as well.
TEST(ThreadedWalk, AV3RequestsDatagramsGoOutAfterTheProcessWideLockIsLetGo) {
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "the system refuses the datagram" : "sent");
        SilentPort agent;
        Json::Value app = v3AppSetting(kV3Users.front());
        app["snmp_security_engine_id"] = "80001f8880c0ffee0012345678";
        app["snmp_timeout_ms"] = 150;
        app["snmp_retries"] = 1;
        lvc::SessionSettings settings = lvc::readSessionSettings(app, agent.address());
        settings.security = lvc::readVersionSettings(app, agent.address());
        settings.version = SNMP_VERSION_3;
        const std::unique_ptr<lvc::WalkSession> session = lvc::WalkSession::open(settings);
        ASSERT_NE(session, nullptr);
        netsnmp_transport* transport = snmp_sess_transport(session->handle());
        ASSERT_NE(transport, nullptr);
        sendsSeen = SendsSeen{transport->f_send, {}, refuse};
        transport->f_send = seeSend;
        netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GETNEXT);
        const oid enterprises[] = {1, 3, 6, 1, 4, 1};
        snmp_add_null_var(pdu, enterprises, sizeof(enterprises) / sizeof(enterprises[0]));
        const lvc::StopSignal stop;

        const lvc::RequestResult r = session->request(
            pdu, stop, std::chrono::steady_clock::now() + std::chrono::seconds(10));
        transport->f_send = sendsSeen.send;
        if (refuse) {
            // At once, as net-snmp fails a send the system refused.
            EXPECT_EQ(r.status, STAT_ERROR);
            EXPECT_EQ(session->lastError(), "Failure in sendto (Operation not permitted)");
            EXPECT_EQ(sendsSeen.lockFree, std::vector<bool>{true});
            EXPECT_EQ(agent.drain(), 0);
        } else {
            EXPECT_EQ(r.status, STAT_TIMEOUT);
            EXPECT_EQ(sendsSeen.lockFree, (std::vector<bool>{true, true}));
            EXPECT_EQ(agent.drain(), 2);
        }
    }
}

// An SNMPv3 answer is parsed under the process-wide lock, but received
// before it is taken, and it still answers its request.
TEST(ThreadedWalk, AV3RequestsAnswersAreReceivedBeforeTheProcessWideLockIsTaken) {
    auto agent = startSnmpdV3(cabinetDataFile(), kV3Users);
    const Json::Value app = v3AppSetting(kV3Users.front());
    lvc::SessionSettings settings = lvc::readSessionSettings(app, agent->address());
    settings.security = lvc::readVersionSettings(app, agent->address());
    settings.version = SNMP_VERSION_3;
    lvc::LocalizedKeys keys;  // the session points into them
    const std::unique_ptr<lvc::WalkSession> session = lvc::WalkSession::open(settings);
    ASSERT_NE(session, nullptr);
    const lvc::StopSignal stop;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    ASSERT_TRUE(
        lvc::discoverEngineId(session->handle(), stop, deadline, settings.security.security, keys)
            .found);
    netsnmp_transport* transport = snmp_sess_transport(session->handle());
    ASSERT_NE(transport, nullptr);
    sendsSeen = SendsSeen{transport->f_send, {}, false};
    receivesSeen = ReceivesSeen{transport->f_recv, {}};
    transport->f_send = seeSend;
    transport->f_recv = seeReceive;
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GETNEXT);
    const oid enterprises[] = {1, 3, 6, 1, 4, 1};
    snmp_add_null_var(pdu, enterprises, sizeof(enterprises) / sizeof(enterprises[0]));

    const lvc::RequestResult r = session->request(pdu, stop, deadline);
    transport->f_send = sendsSeen.send;
    transport->f_recv = receivesSeen.receive;
    EXPECT_EQ(r.status, STAT_SUCCESS);
    EXPECT_NE(r.answer, nullptr);
    EXPECT_EQ(sendsSeen.lockFree, std::vector<bool>{true});
    EXPECT_EQ(receivesSeen.lockFree, std::vector<bool>{true});
}

}  // namespace
}  // namespace lvc_test
