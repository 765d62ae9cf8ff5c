// Used by the stand-in's own implementation of the host classes only.
#pragma once

#include "HostCalls.h"

namespace standin {

// True while an observer is installed: a call need not be reported otherwise.
bool hostCallsObserved();
void reportHostCall(const SMDVDevice& device, const HostCallView& call);

}  // namespace standin
