// The same walk as a round's, with net-snmp alone: no device, no decoding,
// no record, no RoundDone. Timed beside the driver's rounds, it shows what
// the driver adds to the walk itself.
#pragma once

#include <cstddef>

#include "BenchRuns.h"

struct BareWalkResult {
    double seconds = 0.0;
    double cpuSeconds = 0.0;    // of the calling thread, user + system
    std::size_t variables = 0;  // inside the subtree
    bool completed = false;     // ended on an exception value or by leaving the subtree
};

// Walks of the cabinet's subtree in the request shape of a round:
// `maxRepetitions` 0 asks non-repeaters 1 and max-repetitions 100, any other
// value non-repeaters 0 and that many repetitions, with the device's time-out
// (10 s) and retries (1). With `keepSession` false every walk opens and closes
// its own session, as a round does; with true the first walk opens the
// session and the rest reuse it, which is the least a walk can cost.
class BareWalker {
public:
    BareWalker(AgentTarget agent, int maxRepetitions, bool keepSession);
    ~BareWalker();
    BareWalker(const BareWalker&) = delete;
    BareWalker& operator=(const BareWalker&) = delete;

    BareWalkResult walk();

private:
    void* open();

    AgentTarget agent_;
    int maxRepetitions_;
    bool keepSession_;
    void* session_ = nullptr;
};

// CPU seconds (user + system) of the calling thread so far.
double threadCpuSeconds();
