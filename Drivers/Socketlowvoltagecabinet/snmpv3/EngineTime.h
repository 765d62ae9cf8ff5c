// net-snmp's process-wide record of each agent engine's boots and time,
// which it keeps from authenticated messages and against which it refuses
// answers that look older. Callers hold netSnmpMutex().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lvc {

struct EngineClock {
    bool known = false;
    std::uint32_t boots = 0;
    std::uint32_t time = 0;  // estimated now, in seconds since its last boot
};

// What net-snmp holds for the engine `engineId`.
EngineClock engineClock(const std::vector<unsigned char>& engineId);

// Leaves net-snmp a record of the engine without boots and time, unless an
// authenticated message set them already: the next authenticated message sets them.
void trustNoEngineTime(const std::vector<unsigned char>& engineId);

// Sets what net-snmp holds for the engine back to zero boots and time, so
// that the agent's next authenticated message sets them: before the one
// request that finds out whether an agent's boots went down or its time
// went back, which net-snmp would otherwise refuse for ever.
void relearnEngineTime(const std::vector<unsigned char>& engineId);

// Puts back what net-snmp held for the engine before relearnEngineTime,
// when no authenticated message came to set it since.
void restoreEngineTime(const std::vector<unsigned char>& engineId, const EngineClock& held);

// Whether an agent's authenticated word of its boots and time (`seen`) lies behind
// what net-snmp holds (`held`): fewer boots, or the same boots and a time
// further back than the window a message may lag by.
bool engineWentBack(const EngineClock& held, std::uint32_t boots, std::uint32_t time);

// The engine id in hex digits, as "snmp_security_engine_id" takes it.
std::string engineIdHex(const std::vector<unsigned char>& engineId);

}  // namespace lvc
