// Full walks of the simulated cabinet served by real agents: snmpsim (its
// walks end on endOfMibView) and net-snmp's snmpd (the walk ends by leaving
// the subtree). The committed record is checked byte by byte against the
// data file.
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "Agents.h"
#include "Devices.h"
#include "ExpectedRecord.h"
#include "HexBytes.h"
#include "StderrCapture.h"

namespace lvc_test {
namespace {

std::string hexOf(const lowvoltagecabinet_Data_t& r, std::size_t size) {
    return lvc::toHex(reinterpret_cast<const unsigned char*>(&r), static_cast<unsigned>(size));
}

// One polled round: exactly one record published and stored, equal to what
// the data file says (round_time aside: RoundDone stamps it).
void expectFullRound(const AgentProcess& agent, const std::string& community,
                     const Json::Value& extra = Json::objectValue) {
    Json::Value app = extra;
    app["snmp_community"] = community;
    auto device = makeDevice(agent.address(), app);
    HostCallLog calls;
    StderrCapture err;

    EXPECT_EQ(device->RefreshStatus(), 0);

    EXPECT_EQ(err.text(), "");
    ASSERT_EQ(calls.count("SendSP"), 1u);
    EXPECT_EQ(calls.count("SaveDeviceHistory"), 1u);
    const lowvoltagecabinet_Data_t want =
        expectedRecord(readSnmprec(cabinetDataFile()), lowvoltagecabinet_Data_t{}, kTestDataId);
    const lowvoltagecabinet_Data_t got = recordOf(*device);
    EXPECT_EQ(hexOf(got, lvc::kCabinetRoundTimeOffset), hexOf(want, lvc::kCabinetRoundTimeOffset));
    for (const RecordedCall& c : calls.calls()) {
        if (c.call.call == "SendSP") {
            EXPECT_EQ(c.call.args["data"].asString(), hexOf(got, sizeof(got)));
        }
    }
}

TEST(SnmpsimWalk, CommitsTheCabinetAsTheDataFileSays) {
    auto agent = startSnmpsim(cabinetDataFile(), "cabinet");
    expectFullRound(*agent, "cabinet");
}

TEST(SnmpsimWalk, BulkRequestsGiveTheSameRecord) {
    auto agent = startSnmpsim(cabinetDataFile(), "cabinet");
    Json::Value app(Json::objectValue);
    app["snmp_max_repetitions"] = 100;
    expectFullRound(*agent, "cabinet", app);
}

// The host may move a device to another address after its settings step:
// the next walk goes there, and an emptied address sends nothing.
TEST(SnmpsimWalk, EachWalkGoesToTheAddressTheHostGivesNow) {
    auto agent = startSnmpsim(cabinetDataFile(), "cabinet");
    Json::Value app(Json::objectValue);
    app["snmp_community"] = "cabinet";
    auto device = makeDevice("", app);
    HostCallLog calls;
    StderrCapture err;

    EXPECT_EQ(device->RefreshStatus(), 0);
    EXPECT_EQ(calls.count("SendSP"), 0u);
    device->deviceAddress = agent->address();
    EXPECT_EQ(device->RefreshStatus(), 0);

    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(calls.count("SendSP"), 1u);
}

// The community may read past the subtree, and a variable follows it, so
// the walk ends on the first variable outside the subtree.
TEST(SnmpdWalk, EndsByLeavingTheSubtree) {
    char dir[] = "/tmp/lvc-snmpd-data-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/cabinet.snmprec";
    std::vector<SnmprecRow> rows = readSnmprec(cabinetDataFile());
    rows.push_back({parseOid("1.3.6.1.4.1.2011.6.178.1.1.9.13.1.0"), "2", "1"});
    writeSnmprec(file, rows);
    auto agent = startSnmpd(file, "Harbor57");
    std::remove(file.c_str());
    rmdir(dir);

    expectFullRound(*agent, "Harbor57");
    Json::Value app(Json::objectValue);
    app["snmp_max_repetitions"] = 100;
    expectFullRound(*agent, "Harbor57", app);
}

}  // namespace
}  // namespace lvc_test
