// tools/snmprec-to-snmpd, as the SNMPv3 worked example uses it: snmpd
// configured with nothing but the tool's lines for the simulated cabinet
// serves every field of it to smdhost.
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Agents.h"
#include "SmdhostRun.h"
#include "Snmprec.h"

namespace {

// The tool's lines, and its exit status.
std::vector<std::string> toolLines(const std::string& snmprec, int& status) {
    const std::string command =
        "python3 " LVC_SOURCE_DIR "/tools/snmprec-to-snmpd '" + snmprec + "' 2>&1";
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    status = ::pclose(pipe);
    return lines(out);
}

TEST(SnmprecToSnmpdTest, SnmpdServesTheSimulatedCabinetFromTheToolsLines) {
    int status = -1;
    const std::vector<std::string> overrides = toolLines(lvc_test::cabinetDataFile(), status);
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(overrides.empty());
    // No rows of the test's own conversion: only the tool's lines serve the cabinet.
    const lvc_test::SnmprecFile none({});
    auto agent = lvc_test::startSnmpd(none.path(), "Harbor57", overrides);
    SmdhostRun host;
    const SmdhostResult r = host.run({"--address=" + agent->address(), "--rounds=1",
                                      "--deadline=30", "--walk-report", LVC_PLUGIN_PATH});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("; 79 stored, 0 refused, 0 missing"), std::string::npos) << r.err;
}

TEST(SnmprecToSnmpdTest, RefusesATagSnmpdCannotServe) {
    const lvc_test::SnmprecFile hex({{{1, 3, 6, 1, 2, 1, 1, 5, 0}, "4x", "414243"}});
    int status = -1;
    const std::vector<std::string> out = toolLines(hex.path(), status);
    EXPECT_NE(status, 0);
    ASSERT_FALSE(out.empty());
    EXPECT_NE(out.back().find(":1: snmpd's override lines cannot serve tag 4x"), std::string::npos)
        << out.back();
}

}  // namespace
