// One part of a line as text, as an ostream in the classic locale writes it,
// without a stream for the common parts: text, characters, whole numbers and
// floats. Every round writes a line, and a stream built for each line cost
// more than the line's own write. Any other part goes through a stream.
#pragma once

#include <charconv>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "PrintfFloatText.h"

namespace lvc {

namespace line_part_detail {

template <typename T>
constexpr bool isCharacter =
    std::is_same_v<T, char> || std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char>;

template <typename T>
constexpr bool isWholeNumber =
    std::is_integral_v<T> && !isCharacter<T> && !std::is_same_v<T, bool> &&
    !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>;

// An ostream's default: six significant digits, "%g".
constexpr int kStreamDigits = 6;

}  // namespace line_part_detail

template <typename Part>
void appendLinePart(std::string& out, const Part& part) {
    using T = std::decay_t<Part>;
    namespace d = line_part_detail;
    using Pointer = std::remove_cv_t<Part>;
    if constexpr (std::is_same_v<Pointer, const char*> || std::is_same_v<Pointer, char*>) {
        // An ostream given a null pointer fails; the line keeps what it has.
        if (part != nullptr) out += part;
    } else if constexpr (std::is_convertible_v<const Part&, std::string_view>) {
        out += std::string_view(part);
    } else if constexpr (d::isCharacter<T>) {
        out.push_back(static_cast<char>(part));
    } else if constexpr (std::is_same_v<T, bool>) {
        out.push_back(part ? '1' : '0');
    } else if constexpr (d::isWholeNumber<T>) {
        char digits[24];
        const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, part);
        out.append(digits, end.ptr);
    } else if constexpr (std::is_same_v<T, float>) {
        appendPrintfFloat(out, part, d::kStreamDigits);
    } else {
        std::ostringstream os;
        os.imbue(std::locale::classic());
        os << part;
        out += os.str();
    }
}

// Appends each of `parts` to `out`.
template <typename... Parts>
void appendLineParts(std::string& out, const Parts&... parts) {
    (appendLinePart(out, parts), ...);
}

}  // namespace lvc
