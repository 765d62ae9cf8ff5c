/*
 * Turns a device's "appSetting" JSON into SNMP version settings and writes those settings into a
 * net-snmp session template. Reading goes through small helpers that report each refused value to
 * one shared collector; at the end a single check of that collector decides whether the settings
 * are valid. Protocol choices are also put to a self-test whose outcome is kept for the life of
 * the process, and passphrases are hashed last, once everything else has been accepted. Applying
 * the settings copies or points to what reading produced, so the settings object has to outlive
 * the session. Helpers that wipe keys and name the security in use complete the set.
 */
#include "SnmpV3Settings.h"

#include <cctype>
#include <cstring>

#include <net-snmp/library/keytools.h>
#include <net-snmp/library/scapi.h>

#include "LineOutput.h"
#include "NetSnmpLock.h"
#include "UsmSelfTest.h"

namespace lvc {

namespace {

// Ends the lines about a wrong value. It holds true because a reported problem makes
// readVersionSettings return `valid` as false.
constexpr const char* kNoWalk = "; the device makes no walk until it is";

// Collects the outcome of one reading. Helpers report here and carry on, so one pass can print
// several problems, and found() tells the caller whether there was at least one.
class Problems {
public:
    // `peer`: the device the lines are about; empty when it has no address yet.
    explicit Problems(const std::string& peer) : peer_(peer) {}
    // The line names the key and what was expected but not the value that was read, so a mistyped
    // passphrase does not reach the log. Keep it that way when changing the wording.
    void bad(const char* key, const std::string& expected) {
        if (peer_.empty()) {
            lvc::errorLine("lowvoltagecabinet: appSetting \"", key, "\" must be ", expected,
                           kNoWalk);
        } else {
            lvc::errorLine("lowvoltagecabinet: appSetting \"", key, "\" for ", peer_, " must be ",
                           expected, kNoWalk);
        }
        found_ = true;
    }
    void unavailable(const char* kind, const char* name) {
        lvc::errorLine("lowvoltagecabinet: SNMPv3 ", kind, " protocol ", name,
                       " is not available in this net-snmp");
        found_ = true;
    }
    bool found() const { return found_; }

private:
    // A reference, not a copy: the string given to the constructor must outlive this object.
    const std::string& peer_;
    bool found_ = false;
};

// Gives jsoncpp's shared null value for a missing key, so callers treat "absent" and "null" alike
// through isNull(). The isObject() test comes first because isMember() raises an error on, for
// example, an array or a string. The result refers into `app` and is valid only as long as that
// is.
const Json::Value& member(const Json::Value& app, const char* key) {
    if (!app.isObject() || !app.isMember(key)) return Json::Value::nullSingleton();
    return app[key];
}

template <std::size_t N>
std::string namesOf(const std::array<UsmProtocol, N>& protocols) {
    std::string out;
    for (std::size_t i = 0; i < N; ++i) {
        // The separator goes before each name but the first, and the last one gets " or ". For the
        // four privacy protocols: "DES", "AES", "AES-192" or "AES-256".
        if (i != 0) out += i + 1 == N ? " or " : ", ";
        out += std::string("\"") + protocols[i].name + "\"";
    }
    return out;
}

// Returns a pointer into `protocols` itself, not to a copy. provenOnce depends on that, since it
// finds a protocol by its address. Null means the problem has already been reported.
template <std::size_t N>
const UsmProtocol* protocolSetting(const Json::Value& app, const char* key,
                                   const std::array<UsmProtocol, N>& protocols,
                                   const char* fallback, Problems& problems) {
    const Json::Value& value = member(app, key);
    // The fallback stands in only for an absent or null value. The comparison below is exact, so
    // "sha" does not select "SHA".
    const std::string name = value.isNull() ? fallback : value.isString() ? value.asString() : "";
    for (const UsmProtocol& p : protocols)
        if (name == p.name) return &p;
    problems.bad(key, namesOf(protocols));
    return nullptr;
}

// A string of `low` to `high` bytes; absent gives `fallback` when there is one.
bool textSetting(const Json::Value& app, const char* key, std::size_t low, std::size_t high,
                 const char* expected, const char* fallback, std::string& out, Problems& problems) {
    const Json::Value& value = member(app, key);
    if (value.isNull() && fallback != nullptr) {
        out = fallback;
        return true;
    }
    if (value.isString()) {
        out = value.asString();
        if (out.size() >= low && out.size() <= high) return true;
    }
    // Drops a string of the wrong length, so `out` never keeps a refused value.
    out.clear();
    problems.bad(key, expected);
    return false;
}

// The value of one hex digit in either case, or -1: 'F' is lowered to 'f' and gives 5 + 10 = 15.
// The cast is needed because std::tolower is undefined for a negative char.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const int lower = std::tolower(static_cast<unsigned char>(c));
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// "80001f88804c...", with or without "0x".
bool parseEngineId(std::string text, std::vector<u_char>& out) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
    // Each byte takes two digits, so an odd count is refused before the length is halved.
    // "0x80001f8880" loses its prefix, leaving 10 digits and thus 5 bytes.
    if (text.size() % 2 != 0) return false;
    const std::size_t bytes = text.size() / 2;
    if (bytes < kMinEngineIdBytes || bytes > kMaxEngineIdBytes) return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        // On a bad digit `out` keeps the bytes decoded so far; the caller must discard it, as
        // readVersionSettings does by making the settings invalid.
        if (high < 0 || low < 0) return false;
        // "1f" gives 1 * 16 + 15 = 31.
        out.push_back(static_cast<u_char>(high * 16 + low));
    }
    return true;
}

// The passphrase's Ku, hashed with the authentication protocol (net-snmp
// makes the privacy key with the same digest). The passphrase text is wiped
// before this returns.
bool makeKey(const Json::Value& app, const char* key, const UsmProtocol& digest, SecretKey& out,
             Problems& problems) {
    const Json::Value& value = member(app, key);
    if (!value.isString()) {
        problems.bad(key, "a passphrase of at least 8 characters");
        return false;
    }
    // A copy of its own, so that there is a buffer to overwrite below. Returning early between
    // here and the wipe would leave the text in memory.
    std::string passphrase = value.asString();
    bool made = false;
    if (passphrase.size() < kMinPassphraseLength) {
        problems.bad(key, "a passphrase of at least 8 characters");
    } else {
        // Goes in as the room in `out` and comes back as the length of the key made, which depends
        // on the digest: 16 bytes for MD5, 20 for SHA.
        std::size_t length = SecretKey::capacity();
        made = generate_Ku(digest.id.data(), static_cast<u_int>(digest.length),
                           reinterpret_cast<const u_char*>(passphrase.data()), passphrase.size(),
                           out.data(), &length) == SNMPERR_SUCCESS;
        if (made) {
            out.setSize(length);
        } else {
            // A failed call may have written part of a key.
            out.wipe();
            problems.unavailable("authentication", digest.name);
        }
    }
    if (!passphrase.empty()) wipeBytes(&passphrase[0], passphrase.size());
    return made;
}

}  // namespace

// The order must match the members of UsmCalls. The first two have the same signature, so swapping
// them would still compile.
UsmCalls linkedUsmCalls() {
    return UsmCalls{sc_get_authtype, sc_get_privtype, generate_Ku, sc_encrypt, sc_decrypt};
}

namespace {

// Untried has to stay first: the outcome arrays start value-initialised, which makes each entry
// the enumerator with value 0.
enum class Proof : unsigned char { Untried, Works, Fails };

// Each protocol is tried once per process, when first asked about, under the
// process-wide lock, which guards the outcomes too.
template <std::size_t N>
bool provenOnce(const std::array<UsmProtocol, N>& table, std::array<Proof, N>& proofs,
                const UsmProtocol& protocol, bool (*works)(const UsmProtocol&, const UsmCalls&)) {
    for (std::size_t i = 0; i < N; ++i) {
        // Compares addresses, not names: a copy of a table entry matches nothing and ends in false
        // without being tried.
        if (&table[i] != &protocol) continue;
        const NetSnmpGuard lock;
        // A failure is remembered like a success, so a protocol that failed is not tried again
        // until the process restarts.
        if (proofs[i] == Proof::Untried)
            proofs[i] = works(protocol, linkedUsmCalls()) ? Proof::Works : Proof::Fails;
        return proofs[i] == Proof::Works;
    }
    return false;
}

}  // namespace

// The static array lasts for the process and runs parallel to kAuthProtocols: entry i is the
// outcome for protocol i.
bool authProtocolAvailable(const UsmProtocol& protocol) {
    static std::array<Proof, kAuthProtocols.size()> proofs{};
    return provenOnce(kAuthProtocols, proofs, protocol, authProtocolWorks);
}

bool privProtocolAvailable(const UsmProtocol& protocol) {
    static std::array<Proof, kPrivProtocols.size()> proofs{};
    return provenOnce(kPrivProtocols, proofs, protocol, privProtocolWorks);
}

bool asksForSnmpV3(const Json::Value& app) {
    const Json::Value& version = member(app, "snmp_version");
    // isIntegral() also accepts a real without a fraction, so 3.0 counts as 3.
    return (version.isString() && version.asString() == "3") ||
           (version.isIntegral() && version.asLargestInt() == 3);
}

// These names are also what readSecurityLevel accepts, so changing one changes the configuration
// format. AuthPriv leaves the switch for the final return, which gives the function a result on
// every path.
const char* securityLevelName(SecurityLevel level) {
    switch (level) {
    case SecurityLevel::NoAuthNoPriv:
        return "noAuthNoPriv";
    case SecurityLevel::AuthNoPriv:
        return "authNoPriv";
    case SecurityLevel::AuthPriv:
        break;
    }
    return "authPriv";
}

namespace {

// "snmp_security_level"; false when it names no level.
bool readSecurityLevel(const Json::Value& app, SecurityLevel& level, Problems& problems) {
    const Json::Value& value = member(app, "snmp_security_level");
    const std::string name = value.isNull() ? "authPriv" : value.isString() ? value.asString() : "";
    for (const SecurityLevel known :
         {SecurityLevel::NoAuthNoPriv, SecurityLevel::AuthNoPriv, SecurityLevel::AuthPriv}) {
        if (name == securityLevelName(known)) {
            level = known;
            return true;
        }
    }
    // `level` is left as it was; the caller must go by the return value.
    problems.bad("snmp_security_level", "\"noAuthNoPriv\", \"authNoPriv\" or \"authPriv\"");
    return false;
}

// The protocols of an authenticated level, and their keys.
void readAuthAndPriv(const Json::Value& app, V3Settings& s, Problems& problems) {
    s.auth =
        protocolSetting(app, "snmp_auth_protocol", kAuthProtocols, kDefaultAuthProtocol, problems);
    if (s.auth != nullptr && !authProtocolAvailable(*s.auth)) {
        problems.unavailable("authentication", s.auth->name);
        // Cleared so that no passphrase is hashed with a digest the library cannot do.
        s.auth = nullptr;
    }
    if (s.level == SecurityLevel::AuthPriv) {
        s.priv = protocolSetting(app, "snmp_priv_protocol", kPrivProtocols, kDefaultPrivProtocol,
                                 problems);
        if (s.priv != nullptr && !privProtocolAvailable(*s.priv)) {
            problems.unavailable("privacy", s.priv->name);
            s.priv = nullptr;
        }
    }
    // Hashing a passphrase costs a megabyte of digest: only for settings
    // that can be used.
    if (s.auth != nullptr && !problems.found()) {
        // The result is not needed here: a failure is recorded in `problems`, and the second
        // passphrase is still checked. Both keys use the authentication digest.
        makeKey(app, "snmp_auth_passphrase", *s.auth, s.authKey, problems);
        if (s.level == SecurityLevel::AuthPriv)
            makeKey(app, "snmp_priv_passphrase", *s.auth, s.privKey, problems);
    }
}

}  // namespace

VersionSettings readVersionSettings(const Json::Value& app, const std::string& peer) {
    VersionSettings out;
    Problems problems(peer);
    const Json::Value& version = member(app, "snmp_version");
    // The defaults already mean a valid v2c device.
    if (version.isNull() || (version.isString() && version.asString() == "2c")) return out;
    if (!asksForSnmpV3(app)) {
        problems.bad("snmp_version", "\"2c\" or \"3\"");
        out.valid = false;
        return out;
    }
    out.v3 = true;
    V3Settings& s = out.security;

    // With no fallback the user name is mandatory, whereas the context below may be absent.
    textSetting(app, "snmp_security_name", 1, kMaxSecurityNameLength,
                "a user name of 1 to 32 characters", nullptr, s.securityName, problems);
    // Protocols and passphrases are read only for a known level, since which of them are required
    // depends on it.
    const bool levelKnown = readSecurityLevel(app, s.level, problems);
    textSetting(app, "snmp_context", 0, kMaxContextLength, "a string of at most 32 characters", "",
                s.context, problems);
    const Json::Value& engine = member(app, "snmp_security_engine_id");
    // When absent, `engineId` stays empty, which means it is still to be discovered.
    if (!engine.isNull() && !(engine.isString() && parseEngineId(engine.asString(), s.engineId)))
        problems.bad("snmp_security_engine_id", "5 to 32 bytes in hex digits");
    if (levelKnown && s.level != SecurityLevel::NoAuthNoPriv) readAuthAndPriv(app, s, problems);

    if (problems.found()) {
        out.valid = false;
        // One key may have been made before the other failed, for example a good authentication
        // passphrase followed by a privacy one of 5 characters.
        s.authKey.wipe();
        s.privKey.wipe();
    }
    return out;
}

void applyV3Settings(const V3Settings& security, snmp_session& session) {
    session.version = SNMP_VERSION_3;
    session.securityModel = SNMP_SEC_MODEL_USM;
    // A command generator: the agent's engine is the authoritative one.
    session.isAuthoritative = SNMP_SESS_NONAUTHORITATIVE;
    // Added to the flags, so those the caller has set remain.
    session.flags |= SNMP_FLAGS_DONT_PROBE;
    // snmp_sess_open copies every text and key it is given; it writes to none.
    session.securityName = const_cast<char*>(security.securityName.c_str());
    session.securityNameLen = security.securityName.size();
    session.contextName = const_cast<char*>(security.context.c_str());
    session.contextNameLen = security.context.size();
    session.securityEngineID =
        security.engineId.empty() ? nullptr : const_cast<u_char*>(security.engineId.data());
    session.securityEngineIDLen = security.engineId.size();
    // The context is taken to live in the same engine that secures the request; both stay null
    // until that engine is known.
    session.contextEngineID = session.securityEngineID;
    session.contextEngineIDLen = session.securityEngineIDLen;

    // Clears whatever an earlier use of the template left. Without this and the resets below, a
    // lower level or a switch to localized keys could keep old keys or protocols.
    wipeSessionKeys(session);
    session.securityAuthProto = nullptr;
    session.securityAuthProtoLen = 0;
    session.securityPrivProto = nullptr;
    session.securityPrivProtoLen = 0;
    switch (security.level) {
    case SecurityLevel::NoAuthNoPriv:
        session.securityLevel = SNMP_SEC_LEVEL_NOAUTH;
        break;
    case SecurityLevel::AuthNoPriv:
        session.securityLevel = SNMP_SEC_LEVEL_AUTHNOPRIV;
        break;
    case SecurityLevel::AuthPriv:
        session.securityLevel = SNMP_SEC_LEVEL_AUTHPRIV;
        break;
    }
    session.securityAuthLocalKey = nullptr;
    session.securityAuthLocalKeyLen = 0;
    session.securityPrivLocalKey = nullptr;
    session.securityPrivLocalKeyLen = 0;
    // net-snmp keeps the pointers to localized keys as they are, in the
    // session it opens too, and neither copies nor frees them: they point
    // into `security`.
    const bool localized = security.localized.madeFor(security.engineId);
    // The protocol tables are constant; net-snmp copies what it is given.
    if (security.auth != nullptr) {
        session.securityAuthProto = const_cast<oid*>(security.auth->id.data());
        session.securityAuthProtoLen = security.auth->length;
        // Either the localized key or Ku is filled in, not both: madeFor() is true only when the
        // keys belong to exactly this engine id, and is false while that id is empty.
        if (localized) {
            session.securityAuthLocalKey = const_cast<u_char*>(security.localized.auth.data());
            session.securityAuthLocalKeyLen = security.localized.auth.size();
        } else {
            // Fits because SecretKey's capacity is the smaller of net-snmp's two Ku sizes, so a
            // key within it fits either field.
            std::memcpy(session.securityAuthKey, security.authKey.data(), security.authKey.size());
            session.securityAuthKeyLen = security.authKey.size();
        }
    }
    if (security.priv != nullptr) {
        session.securityPrivProto = const_cast<oid*>(security.priv->id.data());
        session.securityPrivProtoLen = security.priv->length;
        if (localized) {
            session.securityPrivLocalKey = const_cast<u_char*>(security.localized.priv.data());
            session.securityPrivLocalKeyLen = security.localized.priv.size();
        } else {
            std::memcpy(session.securityPrivKey, security.privKey.data(), security.privKey.size());
            session.securityPrivKeyLen = security.privKey.size();
        }
    }
}

void wipeBytes(void* bytes, std::size_t length) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
    for (std::size_t i = 0; i < length; ++i) p[i] = 0;
}

// Overwrites the whole arrays, not just the lengths in use, so remains of a longer earlier key go
// too. The lengths are zeroed with them, so the zeros are not taken for a key.
void wipeSessionKeys(snmp_session& session) {
    wipeBytes(session.securityAuthKey, sizeof(session.securityAuthKey));
    wipeBytes(session.securityPrivKey, sizeof(session.securityPrivKey));
    session.securityAuthKeyLen = 0;
    session.securityPrivKeyLen = 0;
}

std::string securityText(const V3Settings& security) {
    std::string out = securityLevelName(security.level);
    // Each name is added only when its pointer is set, so settings refused for their digest can
    // still be printed, for instance as "authPriv/AES".
    if (security.auth != nullptr) out += std::string(" ") + security.auth->name;
    if (security.priv != nullptr) out += std::string("/") + security.priv->name;
    return out;
}

}  // namespace lvc
