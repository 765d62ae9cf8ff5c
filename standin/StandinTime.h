// The stand-in host's compact time value, as its get_ttime (declared in the
// host's ttime.h) makes it:
//   time32: seconds since 1970-01-01 00:00 of the given local time, the local
//           time counted as if it were UTC (no time zone is applied);
//   time16: the milliseconds of that time (0 for whole-second times);
//   time8:  always 0.
// The real host's encoding is its own; only the stand-in promises this one.
#pragma once

#include "ttime.h"
