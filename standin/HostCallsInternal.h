// Used by the stand-in's own implementation of the host classes only.
#pragma once

#include <atomic>

#include "HostCalls.h"

namespace standin {

// True while an observer is installed: a call need not be reported otherwise.
bool hostCallsObserved();
// The flag hostCallsObserved() reads, for callers that read it on every call.
const std::atomic<bool>& hostCallsObservedFlag();
void reportHostCall(const SMDVDevice& device, const HostCallView& call);

}  // namespace standin
