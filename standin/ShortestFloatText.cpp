/*
 * Tries growing precisions until the printed text parses back to the same float. For 231.4f the
 * tries are 2e+02, 2.3e+02, 231 and 231.4, and the fourth one matches.
 */
#include "ShortestFloatText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace smdhost {

std::string shortestFloatText(float value) {
    char text[32];
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
        // A NaN's bits need not survive the trip through text, so the first try is kept.
        if (std::isnan(value)) break;
        const float back = std::strtof(text, nullptr);
        // Compared as bytes, so that -0 keeps its sign.
        if (std::memcmp(&back, &value, sizeof value) == 0) break;
    }
    return text;
}

}  // namespace smdhost
