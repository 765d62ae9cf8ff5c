/*
 * Walks one fixed OID subtree with plain net-snmp calls and measures the wall and CPU time this
 * takes, over SNMPv2c or, given a user, SNMPv3. For SNMPv3 the constructor turns the user's
 * passphrases into keys localized to the agent's engine id, and open() points the session settings
 * at them. walk() opens or reuses a session, sends GETBULK after GETBULK from the last OID
 * received, and counts the variables without decoding them. A session kept between walks belongs
 * to the walker, whose destructor closes it.
 */
#include "BareWalk.h"

#include <time.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

#include <json/reader.h>
#include <json/value.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <net-snmp/library/keytools.h>
#include <net-snmp/library/snmp_secmod.h>
#include <net-snmp/library/transform_oids.h>

namespace {

constexpr oid kRoot[] = {1, 3, 6, 1, 4, 1, 2011, 6, 178, 1, 1, 9, 12};
constexpr std::size_t kRootLen = sizeof(kRoot) / sizeof(kRoot[0]);
// More requests than any walk of the simulated cabinet needs (91).
constexpr int kMaxRequests = 1000;

// True only strictly below the root: a name of just the root's 13 components does not count. The
// length test also keeps memcmp within the name.
bool insideRoot(const netsnmp_variable_list& var) {
    return var.name_length > kRootLen && std::memcmp(var.name, kRoot, kRootLen * sizeof(oid)) == 0;
}

struct Protocol {
    const char* name;
    const oid* id;
    std::size_t length;
};

// The bench's host build has OpenSSL, so net-snmp's own tables serve. AES-192
// and AES-256 are left out: their keys need an extension that a device makes
// and a bare walk would have to make too.
const Protocol kAuthProtocols[] = {
    {"MD5", usmHMACMD5AuthProtocol, OID_LENGTH(usmHMACMD5AuthProtocol)},
    {"SHA", usmHMACSHA1AuthProtocol, OID_LENGTH(usmHMACSHA1AuthProtocol)},
    {"SHA-224", usmHMAC128SHA224AuthProtocol, OID_LENGTH(usmHMAC128SHA224AuthProtocol)},
    {"SHA-256", usmHMAC192SHA256AuthProtocol, OID_LENGTH(usmHMAC192SHA256AuthProtocol)},
    {"SHA-384", usmHMAC256SHA384AuthProtocol, OID_LENGTH(usmHMAC256SHA384AuthProtocol)},
    {"SHA-512", usmHMAC384SHA512AuthProtocol, OID_LENGTH(usmHMAC384SHA512AuthProtocol)},
};
const Protocol kPrivProtocols[] = {
    {"DES", usmDESPrivProtocol, OID_LENGTH(usmDESPrivProtocol)},
    {"AES", usmAESPrivProtocol, OID_LENGTH(usmAESPrivProtocol)},
};

// The match is exact and case-sensitive, so "sha" is not found; `what` only words the exception.
// The reference returned points into the static table.
template <std::size_t N>
const Protocol& protocolNamed(const Protocol (&table)[N], const std::string& name,
                              const char* what) {
    for (const Protocol& p : table)
        if (name == p.name) return p;
    throw std::runtime_error(std::string("the bare walk has no ") + what + " protocol " + name);
}

// Hashes the passphrase into the master key, which does not depend on an engine yet. net-snmp
// takes `length` as the buffer's capacity and writes back the size used, so with SHA the key is
// cut to 20 bytes.
std::vector<unsigned char> keyFromPassphrase(const Protocol& digest, const std::string& phrase) {
    std::vector<unsigned char> key(USM_AUTH_KU_LEN);
    std::size_t length = key.size();
    if (generate_Ku(digest.id, static_cast<u_int>(digest.length),
                    reinterpret_cast<const u_char*>(phrase.data()), phrase.size(), key.data(),
                    &length) != SNMPERR_SUCCESS)
        throw std::runtime_error("net-snmp made no key of the bare walk's passphrase");
    key.resize(length);
    return key;
}

// Binds a master key to one engine id; the result serves with that engine only. `length` again
// goes in as the capacity and comes out as the size.
std::vector<unsigned char> localized(const Protocol& digest,
                                     const std::vector<unsigned char>& engine,
                                     const std::vector<unsigned char>& ku) {
    std::vector<unsigned char> key(USM_AUTH_KU_LEN);
    std::size_t length = key.size();
    if (generate_kul(digest.id, static_cast<u_int>(digest.length), engine.data(), engine.size(),
                     ku.data(), ku.size(), key.data(), &length) != SNMPERR_SUCCESS)
        throw std::runtime_error("net-snmp could not localize the bare walk's key");
    key.resize(length);
    return key;
}

// "80001f88..." as bytes; empty for text that is not an even count of hex digits.
std::vector<unsigned char> bytesOfHex(const std::string& hex) {
    std::vector<unsigned char> bytes;
    if (hex.size() % 2 != 0) return bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const std::string pair = hex.substr(i, 2);
        // Tested before the conversion because std::stoul would accept a sign or a space and throw
        // on a pair without digits. "1f" becomes 31.
        if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return {};
        bytes.push_back(static_cast<unsigned char>(std::stoul(pair, nullptr, 16)));
    }
    return bytes;
}

}  // namespace

// CPU time of the calling thread alone, so time asleep waiting for an answer is not in it. Only
// the difference of two readings on the same thread is meaningful.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

BareV3User bareV3UserFrom(const std::string& file) {
    std::ifstream in(file);
    Json::Value app;
    Json::CharReaderBuilder reader;
    std::string errors;
    // A file that could not be opened ends here too, since its stream yields nothing to parse.
    if (!Json::parseFromStream(reader, in, &app, &errors) || !app.isObject())
        throw std::runtime_error("--bare-user " + file + " is not a JSON object");
    BareV3User user;
    // A missing member reads as null, whose asString() is empty, so the test below catches absent
    // and empty members alike.
    user.name = app["snmp_security_name"].asString();
    user.auth = app.get("snmp_auth_protocol", "SHA").asString();
    user.priv = app.get("snmp_priv_protocol", "").asString();
    user.authPassphrase = app["snmp_auth_passphrase"].asString();
    user.privPassphrase = app["snmp_priv_passphrase"].asString();
    user.engineId = app["snmp_security_engine_id"].asString();
    if (user.name.empty() || user.authPassphrase.empty() || user.engineId.empty() ||
        (!user.priv.empty() && user.privPassphrase.empty()))
        throw std::runtime_error(
            "--bare-user " + file +
            " needs a name, the protocols, their passphrases and the engine id");
    return user;
}

BareWalker::BareWalker(AgentTarget agent, int maxRepetitions, bool keepSession,
                       std::optional<BareV3User> v3)
    : agent_(std::move(agent)),
      maxRepetitions_(maxRepetitions),
      keepSession_(keepSession),
      v3_(std::move(v3)) {
    if (!v3_) return;
    // The USM module must already be registered with the library; this class does not register it.
    if (find_sec_mod(SNMP_SEC_MODEL_USM) == nullptr)
        throw std::runtime_error("an SNMPv3 bare walk needs the plug-in's device made first");
    const Protocol& digest = protocolNamed(kAuthProtocols, v3_->auth, "authentication");
    authKey_ = keyFromPassphrase(digest, v3_->authPassphrase);
    if (!v3_->priv.empty()) {
        // Called only for its exception, so that an unknown privacy protocol fails here and not in
        // open().
        protocolNamed(kPrivProtocols, v3_->priv, "privacy");
        // The privacy key is made with the authentication digest too, as USM defines it; the
        // cipher has no part in it.
        privKey_ = keyFromPassphrase(digest, v3_->privPassphrase);
    }
    engineId_ = bytesOfHex(v3_->engineId);
    if (engineId_.empty())
        throw std::runtime_error("the bare walk's user has no engine id (snmp_security_engine_id)");
    // From here on both members hold localized keys in place of the master keys, which is the form
    // open() hands to net-snmp.
    authKey_ = localized(digest, engineId_, authKey_);
    if (!privKey_.empty()) privKey_ = localized(digest, engineId_, privKey_);
}

BareWalker::~BareWalker() {
    if (session_ != nullptr) snmp_sess_close(session_);
}

void* BareWalker::open() {
    snmp_session settings;
    snmp_sess_init(&settings);
    // snmp_sess_open copies what it keeps of them all.
    std::string peer = agent_.address;
    std::string community = agent_.community;
    settings.peername = &peer[0];
    // In microseconds, so 10 seconds; with one retry a request is sent at most twice.
    settings.timeout = 10L * 1000 * 1000;
    settings.retries = 1;
    if (!v3_) {
        settings.version = SNMP_VERSION_2c;
        settings.community = reinterpret_cast<u_char*>(&community[0]);
        settings.community_len = community.size();
        return snmp_sess_open(&settings);
    }
    std::string name = v3_->name;
    settings.version = SNMP_VERSION_3;
    settings.securityModel = SNMP_SEC_MODEL_USM;
    settings.securityName = &name[0];
    settings.securityNameLen = name.size();
    settings.securityLevel = privKey_.empty() ? SNMP_SEC_LEVEL_AUTHNOPRIV : SNMP_SEC_LEVEL_AUTHPRIV;
    const Protocol& digest = protocolNamed(kAuthProtocols, v3_->auth, "authentication");
    settings.securityAuthProto = const_cast<oid*>(digest.id);
    settings.securityAuthProtoLen = digest.length;
    if (!privKey_.empty()) {
        const Protocol& cipher = protocolNamed(kPrivProtocols, v3_->priv, "privacy");
        settings.securityPrivProto = const_cast<oid*>(cipher.id);
        settings.securityPrivProtoLen = cipher.length;
    }
    // With the engine id given, net-snmp need not probe the agent for it when opening.
    settings.securityEngineID = engineId_.data();
    settings.securityEngineIDLen = engineId_.size();
    settings.contextEngineID = engineId_.data();
    settings.contextEngineIDLen = engineId_.size();
    settings.securityAuthLocalKey = authKey_.data();
    settings.securityAuthLocalKeyLen = authKey_.size();
    if (!privKey_.empty()) {
        settings.securityPrivLocalKey = privKey_.data();
        settings.securityPrivLocalKeyLen = privKey_.size();
    }
    return snmp_sess_open(&settings);
}

BareWalkResult BareWalker::walk() {
    BareWalkResult result;
    // Both clocks start before open(), so a walk that opens its session counts that cost, while
    // one on a kept session does not.
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();

    void* handle = session_ != nullptr ? session_ : open();
    if (handle == nullptr) return result;

    oid current[MAX_OID_LEN];
    std::size_t currentLen = kRootLen;
    std::memcpy(current, kRoot, sizeof(kRoot));
    bool done = false;
    for (int request = 0; request < kMaxRequests && !done; ++request) {
        netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GETBULK);
        // With a maximum of 0 or less, the one name asked for is a non-repeater: the agent returns
        // a single variable per request, as for GETNEXT, and the 100 below has no effect.
        pdu->non_repeaters = maxRepetitions_ > 0 ? 0 : 1;
        pdu->max_repetitions = maxRepetitions_ > 0 ? maxRepetitions_ : 100;
        snmp_add_null_var(pdu, current, currentLen);
        netsnmp_pdu* response = nullptr;
        // `pdu` is consumed whatever the outcome, while a response is left for this loop to free.
        const int status = snmp_sess_synch_response(handle, pdu, &response);
        if (status != STAT_SUCCESS || response == nullptr ||
            response->errstat != SNMP_ERR_NOERROR || response->variables == nullptr) {
            if (response != nullptr) snmp_free_pdu(response);
            break;
        }
        for (const netsnmp_variable_list* var = response->variables; var != nullptr;
             var = var->next_variable) {
            // Only this exit marks the walk completed; a failed request or reaching kMaxRequests
            // leaves the mark unset.
            if (var->type == SNMP_ENDOFMIBVIEW || var->type == SNMP_NOSUCHOBJECT ||
                var->type == SNMP_NOSUCHINSTANCE || !insideRoot(*var) ||
                var->name_length > MAX_OID_LEN) {
                done = true;
                result.completed = true;
                break;
            }
            ++result.variables;
            // The next request starts from this name, copied because the response is freed below.
            // It fits `current`, as names over MAX_OID_LEN have left the loop above.
            std::memcpy(current, var->name, var->name_length * sizeof(oid));
            currentLen = var->name_length;
        }
        snmp_free_pdu(response);
    }
    // A kept session stays for the next walk even when this one broke off. Otherwise it is closed
    // before the clocks are read, so closing is part of the measured time.
    if (keepSession_)
        session_ = handle;
    else
        snmp_sess_close(handle);
    result.cpuSeconds = threadCpuSeconds() - cpuStart;
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}
