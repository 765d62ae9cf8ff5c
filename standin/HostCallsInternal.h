// Used by the stand-in's own implementation of the host classes only.
#pragma once

#include <atomic>

#include "HostCalls.h"

namespace standin {

// True while an observer is installed: a call need not be reported otherwise.
bool hostCallsObserved();
// The flag hostCallsObserved() reads, for callers that read it on every call:
// whether the calls that carry a record are reported.
const std::atomic<bool>& hostCallsObservedFlag();
// Whether every other call is reported too: an observer of all calls is installed.
const std::atomic<bool>& allHostCallsObservedFlag();
void reportHostCall(const SMDVDevice& device, const HostCallView& call);

}  // namespace standin
