#include "ShortestFloatText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <locale.h>

namespace lvc {
namespace {

// The C library's "C" locale on this thread while it lives: printf and
// strtof would otherwise follow a global locale the host may have set, and
// write or read a decimal comma. Only this thread's locale changes.
class ClassicOnThisThread {
public:
    ClassicOnThisThread() {
        // Made once and never freed, as the C library's own objects are.
        static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (classic != static_cast<locale_t>(nullptr)) previous_ = uselocale(classic);
    }
    ~ClassicOnThisThread() {
        if (previous_ != static_cast<locale_t>(nullptr)) uselocale(previous_);
    }
    ClassicOnThisThread(const ClassicOnThisThread&) = delete;
    ClassicOnThisThread& operator=(const ClassicOnThisThread&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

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
    const ClassicOnThisThread classic;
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
