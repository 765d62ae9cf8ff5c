// The SNMP version a device walks with and, for SNMPv3, its user-based
// security: the user, the level, the protocols and the keys made from the
// passphrases ("appSetting" keys "snmp_version", "snmp_security_name", ...).
//
// The protocols are written here as their OIDs, not as net-snmp's
// usm...Protocol symbols: a library built without OpenSSL lacks the symbols
// of the SHA-2 digests and of AES, and a plug-in that named one would not
// load there. Whether the library offers a protocol is asked at run time.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include <json/value.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "EngineProbe.h"

namespace lvc {

enum class SecurityLevel { NoAuthNoPriv, AuthNoPriv, AuthPriv };

// One USM protocol as the settings name it.
struct UsmProtocol {
    const char* name;  // "SHA-256"
    std::array<oid, 11> id;
    std::size_t length;
};

// RFC 3414 and RFC 7860 digests; privacy: RFC 3414 DES, RFC 3826 AES-128,
// and the 192- and 256-bit AES of the draft that net-snmp implements.
inline constexpr std::array<UsmProtocol, 6> kAuthProtocols{{
    {"MD5", {1, 3, 6, 1, 6, 3, 10, 1, 1, 2}, 10},
    {"SHA", {1, 3, 6, 1, 6, 3, 10, 1, 1, 3}, 10},
    {"SHA-224", {1, 3, 6, 1, 6, 3, 10, 1, 1, 4}, 10},
    {"SHA-256", {1, 3, 6, 1, 6, 3, 10, 1, 1, 5}, 10},
    {"SHA-384", {1, 3, 6, 1, 6, 3, 10, 1, 1, 6}, 10},
    {"SHA-512", {1, 3, 6, 1, 6, 3, 10, 1, 1, 7}, 10},
}};
inline constexpr std::array<UsmProtocol, 4> kPrivProtocols{{
    {"DES", {1, 3, 6, 1, 6, 3, 10, 1, 2, 2}, 10},
    {"AES", {1, 3, 6, 1, 6, 3, 10, 1, 2, 4}, 10},
    {"AES-192", {1, 3, 6, 1, 4, 1, 14832, 1, 3}, 9},
    {"AES-256", {1, 3, 6, 1, 4, 1, 14832, 1, 4}, 9},
}};
constexpr const char* kDefaultAuthProtocol = "SHA";
constexpr const char* kDefaultPrivProtocol = "AES";

// The shortest passphrase net-snmp turns into a key.
constexpr std::size_t kMinPassphraseLength = 8;
// SnmpAdminString and SnmpEngineID sizes.
constexpr std::size_t kMaxSecurityNameLength = 32;
constexpr std::size_t kMaxContextLength = 32;

// Key bytes that are overwritten with zeros when replaced or destroyed.
// Inline: the settings are copied in code built against the plug-in's headers.
class SecretKey {
public:
    SecretKey() = default;
    SecretKey(const SecretKey& other) : length_(other.length_), bytes_(other.bytes_) {}
    SecretKey& operator=(const SecretKey& other) {
        if (this != &other) {
            wipe();
            bytes_ = other.bytes_;
            length_ = other.length_;
        }
        return *this;
    }
    ~SecretKey() { wipe(); }

    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }
    std::size_t size() const { return length_; }
    static constexpr std::size_t capacity() { return kCapacity; }
    void setSize(std::size_t length) { length_ = length; }
    // Zeros that the compiler may not leave out because the bytes die next.
    void wipe() {
        volatile unsigned char* p = bytes_.data();
        for (std::size_t i = 0; i < bytes_.size(); ++i) p[i] = 0;
        length_ = 0;
    }

private:
    static constexpr std::size_t kCapacity =
        USM_AUTH_KU_LEN < USM_PRIV_KU_LEN ? USM_AUTH_KU_LEN : USM_PRIV_KU_LEN;
    std::size_t length_ = 0;
    std::array<unsigned char, kCapacity> bytes_{};
};

// A user's keys localized to one engine (Kul): what net-snmp's list of users
// holds for a walk. Made once for the device's engine, so that opening a
// session copies them instead of hashing Ku again; they go with the settings
// that hold them (a device destroyed, a settings step).
struct LocalizedKeys {
    std::vector<u_char> engineId;  // empty: none made
    SecretKey auth;
    SecretKey priv;

    bool madeFor(const std::vector<u_char>& engine) const {
        return !engineId.empty() && engineId == engine;
    }
};

struct V3Settings {
    std::string securityName;
    SecurityLevel level = SecurityLevel::AuthPriv;
    const UsmProtocol* auth = nullptr;  // null at noAuthNoPriv
    const UsmProtocol* priv = nullptr;  // null below authPriv
    std::string context;
    // Empty: discovered by the next walk. "snmp_security_engine_id", or the
    // engine the first authenticated walk found (`engineLearned`).
    std::vector<u_char> engineId;
    bool engineLearned = false;
    // Ku of each passphrase, made once when the settings are read and held
    // only until the keys localized to the device's engine exist
    // (`localized`): net-snmp never gets Ku.
    SecretKey authKey;
    SecretKey privKey;
    // For `engineId`, once a walk made them.
    LocalizedKeys localized;
    // Another engine id that an agent at the address authenticated as after
    // `engineId` was learnt; never walked.
    std::vector<u_char> authenticatedClaim;
};

// How a device's walks are secured.
struct VersionSettings {
    // False after a wrong or missing value: the device makes no walk.
    bool valid = true;
    bool v3 = false;
    V3Settings security;  // meaningful when v3
};

// Reads "snmp_version" and, for "3", the SNMPv3 keys of "appSetting", and
// makes the keys. Every wrong or missing value gives one line on standard
// error naming the key, the device at `peer` and what the key must be (never
// a passphrase) and makes the settings invalid; nothing falls back to v2c or
// to a lower level. A null or absent "snmp_version" is "2c", and then no
// other key of these is read.
VersionSettings readVersionSettings(const Json::Value& app, const std::string& peer = "");

// Writes the security into a session template: version 3, the user, level,
// protocols, keys, context and engine id, and no engine id probe when the
// session opens (the walk discovers the engine id with an ordinary request).
// Keys localized to the engine id go in their place when `security` holds
// them, and net-snmp then gets no Ku at all. The template points into
// `security`, which must live until the session is closed.
void applyV3Settings(const V3Settings& security, snmp_session& session);

// Zeros that the compiler may not leave out because the bytes die next.
void wipeBytes(void* bytes, std::size_t length);

// Overwrites the keys a template holds with zeros.
void wipeSessionKeys(snmp_session& session);

// "authPriv SHA-256/AES", "authNoPriv MD5", "noAuthNoPriv": what the walk
// report says of the security in use; never a secret.
std::string securityText(const V3Settings& security);

const char* securityLevelName(SecurityLevel level);

// Whether this process's net-snmp can do the protocol, one of kAuthProtocols
// or kPrivProtocols: tried once per process, when first asked, by making a
// known key or encrypting a known block with it (UsmSelfTest.h). A library's
// tables alone are not enough: one built without OpenSSL names SHA and DES
// and can do neither.
bool authProtocolAvailable(const UsmProtocol& protocol);
bool privProtocolAvailable(const UsmProtocol& protocol);

// net-snmp's calls of the library this code is linked with, for the self-test.
struct UsmCalls;
UsmCalls linkedUsmCalls();

// "snmp_version" is "3" (or the number 3).
bool asksForSnmpV3(const Json::Value& app);

}  // namespace lvc
