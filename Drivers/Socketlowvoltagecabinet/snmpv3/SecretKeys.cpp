#include "SecretKeys.h"

namespace lvc {

void wipeSessionKeys(snmp_session& session) {
    wipeBytes(session.securityAuthKey, sizeof(session.securityAuthKey));
    wipeBytes(session.securityPrivKey, sizeof(session.securityPrivKey));
    session.securityAuthKeyLen = 0;
    session.securityPrivKeyLen = 0;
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
