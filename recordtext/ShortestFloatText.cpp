#include "ShortestFloatText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lvc {
namespace {

std::string printed(float value, int precision) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
    return text;
}

bool readsBack(const std::string& text, float value) {
    const float back = std::strtof(text.c_str(), nullptr);
    // Compared as bytes, so that -0 keeps its sign.
    return std::memcmp(&back, &value, sizeof value) == 0;
}

}  // namespace

std::string shortestFloatText(float value) {
    if (std::isnan(value)) return printed(value, 1);
    int precision = 1;
    while (precision < 9 && !readsBack(printed(value, precision), value)) ++precision;
    std::string text = printed(value, precision);
    // %g turns to an exponent once the number has more digits before the
    // point than the precision: 230 is "2.3e+02" at two digits. Up to nine
    // digits before the point the plain form is shorter and reads back too.
    const std::size_t e = text.find('e');
    if (e != std::string::npos) {
        const long exponent = std::strtol(text.c_str() + e + 1, nullptr, 10);
        if (exponent >= precision && exponent < 9)
            text = printed(value, static_cast<int>(exponent) + 1);
    }
    return text;
}

}  // namespace lvc
