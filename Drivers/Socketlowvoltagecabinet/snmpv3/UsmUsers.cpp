#include "UsmUsers.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include <net-snmp/library/snmpusm.h>

#include "SnmpV3Settings.h"

namespace lvc {
namespace {

using UserKey = std::pair<std::string, std::string>;  // engine id, name

bool keyOf(const netsnmp_session& s, UserKey& key) {
    if (s.securityEngineIDLen == 0 || s.securityEngineID == nullptr || s.securityName == nullptr)
        return false;
    key.first.assign(reinterpret_cast<const char*>(s.securityEngineID), s.securityEngineIDLen);
    key.second.assign(s.securityName, s.securityNameLen);
    return true;
}

// Open sessions of ours per user; under netSnmpMutex(), as the list is.
std::map<UserKey, unsigned>& sessionsPerUser() {
    static std::map<UserKey, unsigned> counts;
    return counts;
}

void removeUser(const netsnmp_session& s) {
    usmUser* user = usm_get_user(s.securityEngineID, s.securityEngineIDLen, s.securityName);
    if (user == nullptr) return;
    usm_remove_user(user);
    usm_free_user(user);
}

void wipeLocalKey(u_char* key, std::size_t length) {
    if (key != nullptr) wipeBytes(key, length);
}

}  // namespace

bool userInUse(const netsnmp_session& session) {
    UserKey key;
    if (!keyOf(session, key)) return false;
    if (sessionsPerUser().count(key) != 0) return true;
    removeUser(session);
    return false;
}

void userTaken(const netsnmp_session& session) {
    UserKey key;
    if (keyOf(session, key)) ++sessionsPerUser()[key];
}

void forgetSessionKeys(netsnmp_session& session) {
    wipeSessionKeys(session);
    wipeLocalKey(session.securityAuthLocalKey, session.securityAuthLocalKeyLen);
    wipeLocalKey(session.securityPrivLocalKey, session.securityPrivLocalKeyLen);
    // They point into the walk's settings, which outlive the session.
    session.securityAuthLocalKey = nullptr;
    session.securityAuthLocalKeyLen = 0;
    session.securityPrivLocalKey = nullptr;
    session.securityPrivLocalKeyLen = 0;
    UserKey key;
    if (!keyOf(session, key)) return;
    auto& counts = sessionsPerUser();
    const auto it = counts.find(key);
    if (it != counts.end() && --it->second != 0) return;
    if (it != counts.end()) counts.erase(it);
    removeUser(session);
}

// Deeper than net-snmp's localization goes: its 4 KiB buffer and the frames
// of the calls down to it.
constexpr std::size_t kScrubbedStack = std::size_t{16} * 1024;

__attribute__((noinline)) void scrubStackBelow() {
    unsigned char below[kScrubbedStack];
    wipeBytes(below, sizeof(below));
    // Keeps the array, and so its zeroing, from being left out.
    __asm__ __volatile__("" : : "r"(below) : "memory");
}

}  // namespace lvc
