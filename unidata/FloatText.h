// How a signal value or a limit is written in the texts handed to the host.
#pragma once

#include <limits>
#include <string>

#include "LineOutput.h"

// Nine significant digits ("%.9g" of the value widened to double), so that the
// text reads back as the same float; "nan" and "inf" keep their sign. In the
// classic locale's form ("1234.5"), whatever locale the host has set: the
// C library's printf family and Boost's lexical_cast follow the process's
// locale, and a host with a decimal comma would get "1234,5".
inline std::string floatText(float value) {
    lvc::LineStream text;
    text.precision(std::numeric_limits<float>::max_digits10);
    text << static_cast<double>(value);
    return text.str();
}
