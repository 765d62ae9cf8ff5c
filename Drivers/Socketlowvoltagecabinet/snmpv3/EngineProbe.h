// The messages of SNMPv3 engine discovery (RFC 3412, 3414), built and read
// by the driver itself: an unauthenticated, reportable GET without variables
// from the nameless user, and the agent's report that answers it with its
// engine id, boots and time. Fixed-width arithmetic throughout, so that every
// platform takes and refuses the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lvc {

// SnmpEngineID's size bounds.
constexpr std::size_t kMinEngineIdBytes = 5;
constexpr std::size_t kMaxEngineIdBytes = 32;

// The probe with message id `msgId` and request id `reqId`.
std::vector<unsigned char> discoveryProbe(std::int32_t msgId, std::int32_t reqId);

struct EngineReport {
    bool found = false;
    std::vector<unsigned char> engineId;
    // What the report says; unauthenticated, so nothing is set from them.
    std::uint32_t boots = 0;
    std::uint32_t time = 0;
};

// The engine id, boots and time of an unauthenticated SNMPv3 report that
// carries message id `msgId`; not found for anything else.
EngineReport readEngineReport(const unsigned char* bytes, std::size_t length, std::int32_t msgId);

}  // namespace lvc
