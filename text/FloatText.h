// How a signal value or a limit is written in the texts handed to the host.
#pragma once

#include <string>

#include "PrintfFloatText.h"

namespace lvc {

// Nine significant digits ("%.9g" of the value widened to double), so that the
// text reads back as the same float; "nan" and "inf" keep their sign. In the
// classic locale's form ("1234.5"), whatever locale the host has set: the
// C library's printf family and Boost's lexical_cast follow the process's
// locale, and a host with a decimal comma would get "1234,5".
inline void appendFloatText(std::string& out, float value) { appendPrintfFloat(out, value, 9); }

inline std::string floatText(float value) {
    std::string text;
    appendFloatText(text, value);
    return text;
}

}  // namespace lvc
