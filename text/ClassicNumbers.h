// Numbers read from text by the C library's rules in the "C" locale. A host
// may set a locale of its own for the whole process (std::locale::global with
// a named locale sets the C library's too); with a decimal comma, strtod
// would read "230.5" as 230 and stop at the point.
#pragma once

#include <cstdlib>

#include <locale.h>
#include <stdlib.h>

namespace lvc {

// strtod in the "C" locale.
inline double classicStrtod(const char* text, char** end) {
    // The "C" locale object is the C library's own, made once and never freed.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (cLocale == static_cast<locale_t>(nullptr)) return std::strtod(text, end);
    return strtod_l(text, end, cLocale);
}

// isspace in the "C" locale: blank, tab, newline, vertical tab, form feed, return.
constexpr bool classicIsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace lvc
