// The same walk as a round's, with net-snmp alone: no device, no decoding,
// no record, no RoundDone. Timed beside the driver's rounds, it shows what
// the driver adds to the walk itself.
#pragma once

#include <cstddef>

#include "BenchRuns.h"

struct BareWalkResult {
    double seconds = 0.0;
    std::size_t variables = 0;  // inside the subtree
    bool completed = false;     // ended on an exception value or by leaving the subtree
};

// One walk of the cabinet's subtree in the request shape of a round:
// `maxRepetitions` 0 asks non-repeaters 1 and max-repetitions 100, any other
// value non-repeaters 0 and that many repetitions. Session opened and closed
// within, with the device's time-out (10 s) and retries (1), as a round does.
BareWalkResult bareWalk(const AgentTarget& agent, int maxRepetitions);
