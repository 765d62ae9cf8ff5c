// The build this library belongs to, as text that `strings` finds in it: the
// release, or the release and the commit after it (LvcVersion.h).
#include "LvcVersion.h"

extern "C" __attribute__((used)) const char lowvoltagecabinet_version[] =
    "lowvoltagecabinet version " LVC_VERSION;
