// Used by the stand-in's own implementation of the host classes only.
#pragma once

#include "HostCalls.h"

namespace standin {
void reportHostCall(const SMDVDevice& device, const HostCall& call);
}
