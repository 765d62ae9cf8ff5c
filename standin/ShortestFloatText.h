// Floats of a record as text a person reads: the shortest that gives back
// the same float32 (231.4, not 231.399994).
#pragma once

#include <string>

namespace smdhost {

// The first of "%.1g" to "%.9g" that strtof reads back as `value`, in the C
// locale's form ("inf", "-nan" and "-0" as printf writes them). Nine digits
// always read back, so the search ends there.
std::string shortestFloatText(float value);

}  // namespace smdhost
