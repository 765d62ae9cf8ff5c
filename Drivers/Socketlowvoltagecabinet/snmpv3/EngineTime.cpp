#include "EngineTime.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <net-snmp/library/lcd_time.h>

namespace lvc {
namespace {

// RFC 3414's time window: how far a message may lag the time held.
constexpr std::uint32_t kTimeWindowSeconds = 150;

}  // namespace

EngineClock engineClock(const std::vector<unsigned char>& engineId) {
    EngineClock out;
    if (engineId.empty()) return out;
    u_int boots = 0;
    u_int time = 0;
    out.known = get_enginetime(engineId.data(), static_cast<u_int>(engineId.size()), &boots, &time,
                               TRUE) == SNMPERR_SUCCESS &&
                (boots != 0 || time != 0);
    out.boots = boots;
    out.time = time;
    return out;
}

void trustNoEngineTime(const std::vector<unsigned char>& engineId) {
    if (engineId.empty()) return;
    // Unauthenticated: makes the record if there is none, changes no time.
    set_enginetime(engineId.data(), static_cast<u_int>(engineId.size()), 0, 0, FALSE);
}

void relearnEngineTime(const std::vector<unsigned char>& engineId) {
    if (engineId.empty()) return;
    // Boots and time zero, as held: any authenticated message is newer. (Freeing
    // the record would free every engine that shares its hash bucket.)
    set_enginetime(engineId.data(), static_cast<u_int>(engineId.size()), 0, 0, TRUE);
}

void restoreEngineTime(const std::vector<unsigned char>& engineId, const EngineClock& held) {
    if (engineId.empty() || !held.known) return;
    set_enginetime(engineId.data(), static_cast<u_int>(engineId.size()), held.boots, held.time,
                   TRUE);
}

bool engineWentBack(const EngineClock& held, std::uint32_t boots, std::uint32_t time) {
    if (!held.known) return false;
    if (boots != held.boots) return boots < held.boots;
    return time + kTimeWindowSeconds < held.time;
}

std::string engineIdHex(const std::vector<unsigned char>& engineId) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : engineId) {
        out += digits[b >> 4];
        out += digits[b & 0x0f];
    }
    return out;
}

}  // namespace lvc
