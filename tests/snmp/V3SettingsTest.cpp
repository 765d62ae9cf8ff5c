// The SNMPv3 settings of "appSetting": each wrong or missing value gives one
// line naming the key, the device and what the key must be, never the value, and the device
// then sends nothing at all; nothing falls back to v2c or to a lower level.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Devices.h"
#include "SilentPort.h"
#include "SnmpV3Settings.h"
#include "StderrCapture.h"

namespace lvc_test {
namespace {

constexpr const char* kSecret = "very-secret-passphrase";

Json::Value goodV3() {
    Json::Value app(Json::objectValue);
    app["snmp_version"] = "3";
    app["snmp_security_name"] = "cabinet";
    app["snmp_auth_passphrase"] = kSecret;
    app["snmp_priv_passphrase"] = kSecret;
    return app;
}

TEST(V3Settings, DefaultsAreV2cAndAuthPrivShaAes) {
    StderrCapture err;
    const lvc::VersionSettings v2c = lvc::readVersionSettings(Json::Value());
    EXPECT_TRUE(v2c.valid);
    EXPECT_FALSE(v2c.v3);

    const lvc::VersionSettings v3 = lvc::readVersionSettings(goodV3());
    EXPECT_TRUE(v3.valid);
    EXPECT_TRUE(v3.v3);
    EXPECT_EQ(lvc::securityText(v3.security), "authPriv SHA/AES");
    // SHA's key: 20 bytes, made when the settings were read.
    EXPECT_EQ(v3.security.authKey.size(), 20u);
    EXPECT_EQ(v3.security.privKey.size(), 20u);
    EXPECT_EQ(err.text(), "");
}

struct BadCase {
    const char* key;
    Json::Value value;  // null: the key is removed
    const char* line;   // after `lowvoltagecabinet: appSetting "KEY" for ADDR must be `
};

TEST(V3Settings, EveryWrongValueNamesItsKeyAndStopsTheWalks) {
    const std::vector<BadCase> cases = {
        {"snmp_version", "1", "\"2c\" or \"3\""},
        {"snmp_version", 2, "\"2c\" or \"3\""},
        {"snmp_security_name", Json::Value(), "a user name of 1 to 32 characters"},
        {"snmp_security_name", "", "a user name of 1 to 32 characters"},
        {"snmp_security_name", std::string(33, 'u'), "a user name of 1 to 32 characters"},
        {"snmp_security_level", "authpriv", "\"noAuthNoPriv\", \"authNoPriv\" or \"authPriv\""},
        {"snmp_auth_protocol", "SHA1",
         "\"MD5\", \"SHA\", \"SHA-224\", \"SHA-256\", \"SHA-384\" or \"SHA-512\""},
        {"snmp_priv_protocol", "AES128", "\"DES\", \"AES\", \"AES-192\" or \"AES-256\""},
        {"snmp_auth_passphrase", Json::Value(), "a passphrase of at least 8 characters"},
        {"snmp_auth_passphrase", "short7!", "a passphrase of at least 8 characters"},
        {"snmp_priv_passphrase", 12345678, "a passphrase of at least 8 characters"},
        {"snmp_context", std::string(33, 'c'), "a string of at most 32 characters"},
        {"snmp_security_engine_id", "80001f88", "5 to 32 bytes in hex digits"},
        {"snmp_security_engine_id", "80001f8880zz", "5 to 32 bytes in hex digits"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.toStyledString());
        Json::Value app = goodV3();
        if (c.value.isNull()) {
            app.removeMember(c.key);
        } else {
            app[c.key] = c.value;
        }
        SilentPort cabinet;
        StderrCapture err;
        auto device = makeDevice(cabinet.address(), app);
        device->do_sample();
        const std::string text = err.text();
        EXPECT_NE(text.find(std::string("lowvoltagecabinet: appSetting \"") + c.key + "\" for " +
                            cabinet.address() + " must be " + c.line +
                            "; the device makes no walk until it is\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find(kSecret), std::string::npos);
        EXPECT_EQ(text.find("short7!"), std::string::npos);
        EXPECT_FALSE(cabinet.received(50)) << "the device sent a request";
    }
}

// Below authPriv the keys that level does not use are not asked for.
TEST(V3Settings, LowerLevelsNeedOnlyTheirOwnKeys) {
    StderrCapture err;
    Json::Value app = goodV3();
    app.removeMember("snmp_priv_passphrase");
    app["snmp_security_level"] = "authNoPriv";
    app["snmp_auth_protocol"] = "MD5";
    const lvc::VersionSettings auth = lvc::readVersionSettings(app);
    EXPECT_TRUE(auth.valid);
    EXPECT_EQ(lvc::securityText(auth.security), "authNoPriv MD5");
    EXPECT_EQ(auth.security.privKey.size(), 0u);

    app.removeMember("snmp_auth_passphrase");
    app["snmp_security_level"] = "noAuthNoPriv";
    const lvc::VersionSettings none = lvc::readVersionSettings(app);
    EXPECT_TRUE(none.valid);
    EXPECT_EQ(lvc::securityText(none.security), "noAuthNoPriv");
    EXPECT_EQ(err.text(), "");
}

// A protocol this net-snmp lacks is named as missing, and the device waits
// for settings it can use rather than walking with less.
TEST(V3Settings, AProtocolTheLibraryLacksIsNamed) {
    for (const lvc::UsmProtocol& p : lvc::kPrivProtocols) {
        if (lvc::privProtocolAvailable(p)) continue;
        SCOPED_TRACE(p.name);
        Json::Value app = goodV3();
        app["snmp_priv_protocol"] = p.name;
        StderrCapture err;
        const lvc::VersionSettings s = lvc::readVersionSettings(app);
        EXPECT_FALSE(s.valid);
        EXPECT_EQ(err.text(), std::string("lowvoltagecabinet: SNMPv3 privacy protocol ") + p.name +
                                  " is not available in this net-snmp\n");
    }
    for (const lvc::UsmProtocol& p : lvc::kAuthProtocols) {
        if (lvc::authProtocolAvailable(p)) continue;
        SCOPED_TRACE(p.name);
        Json::Value app = goodV3();
        app["snmp_auth_protocol"] = p.name;
        StderrCapture err;
        EXPECT_FALSE(lvc::readVersionSettings(app).valid);
        EXPECT_EQ(err.text(), std::string("lowvoltagecabinet: SNMPv3 authentication protocol ") +
                                  p.name + " is not available in this net-snmp\n");
    }
}

}  // namespace
}  // namespace lvc_test
