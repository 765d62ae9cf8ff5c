// SNMPv3 against a second, independent USM (snmpsim's, in Python) with the
// context name set to the data file's name, and the shape a v3 walk takes
// unless told otherwise: GETBULK a hundred at a time, where v2c asks for one
// variable per request.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "Agents.h"
#include "Devices.h"
#include "HexBytes.h"
#include "StderrCapture.h"
#include "V3Agents.h"

namespace lvc_test {
namespace {

struct Walk {
    std::string err;
    std::size_t sends = 0;
    std::string record;
};

Walk walkOnce(lowvoltagecabinet& device) {
    HostCallLog calls;
    StderrCapture err;
    device.do_sample();
    const lowvoltagecabinet_Data_t r = recordOf(device);
    return {err.text(), calls.count("SendSP", &device),
            lvc::toHex(reinterpret_cast<const unsigned char*>(&r),
                       static_cast<unsigned>(lvc::kCabinetRoundTimeOffset))};
}

// "N requests" of the walk report.
int requestsOf(const std::string& err) {
    static const std::regex count(R"(walk report for \S+( \([^)]*\))?: ([0-9]+) requests, )");
    std::smatch m;
    return std::regex_search(err, m, count) ? std::stoi(m[2]) : -1;
}

TEST(V3Snmpsim, AV3WalkInTheBulkShapeCommitsTheV2cRecord) {
    const V3User user{"sha256aes", "SHA-256", "AES"};
    auto agent = startSnmpsimV3(cabinetDataFile(), user);

    Json::Value v2c(Json::objectValue);
    v2c["snmp_community"] = "cabinet";
    v2c["walk_report"] = 1;
    auto v2cDevice = makeDevice(agent->address(), v2c);
    const Walk plain = walkOnce(*v2cDevice);
    ASSERT_EQ(plain.sends, 1u) << plain.err;
    EXPECT_EQ(requestsOf(plain.err), 91) << plain.err;

    Json::Value app = v3AppSetting(user);
    app["snmp_context"] = "cabinet";
    app["walk_report"] = 1;
    auto device = makeDevice(agent->address(), app);
    // The first walk asks for the engine id first; the second knows it.
    for (const int requests : {3, 2}) {
        const Walk w = walkOnce(*device);
        EXPECT_EQ(w.sends, 1u) << w.err;
        EXPECT_EQ(w.record, plain.record);
        EXPECT_NE(w.err.find(" (SNMPv3 authPriv SHA-256/AES): "), std::string::npos) << w.err;
        EXPECT_EQ(requestsOf(w.err), requests) << w.err;
        EXPECT_NE(w.err.find("; 79 stored, 0 refused, 0 missing"), std::string::npos) << w.err;
    }
}

}  // namespace
}  // namespace lvc_test
