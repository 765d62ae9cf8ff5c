// Floats of a record as text a person reads: the shortest that gives back
// the same float32 (231.4, not 231.399994).
#pragma once

#include <string>

namespace lvc {

// The first of "%.1g" to "%.9g" that strtof reads back as `value` (nine
// digits always do), in the C locale's form ("inf", "-nan" and "-0" as printf
// writes them); a whole number below 1e9 that this gives with an exponent
// ("2.3e+02") is written out instead ("230"), which is shorter and reads back.
std::string shortestFloatText(float value);

}  // namespace lvc
