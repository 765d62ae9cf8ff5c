// The first %.Pg that reads back, from the C library under its "C" locale.
//
// Why not {fmt}'s shortest text ("{}" of the float, its shortest digits laid
// out as %g would lay them): for a float that is a power of two the
// float below lies nearer than the float above, and {fmt} may take a shorter
// text from the wider side, which the first %.Pg that reads back never
// reaches. Of the floats tried (every exponent with the mantissas 1, 1.5, the
// next above 1 and the last below 2; two million random bit patterns; and
// 200,000 readings in thousandths), six differ, in Debian 12's 9.1 and the
// controller's 7.1.3 alike: 2^-96, 2^87 and 2^90 and their negatives, where
// {fmt} writes "1.2621774e-29", "1.547425e+26" and "1.23794e+27" and the
// listings write "1.26217745e-29", "1.54742505e+26" and "1.23794004e+27".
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
