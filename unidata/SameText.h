// Equality of two short texts, such as the names of readings, compared a word
// at a time inline. The C library's memcmp is a call, and the controller's
// ARMv7 C library has no tuned one: its general loop spends about a hundred
// instructions on a ten-byte name, and the checks compare names for every
// signal of every round.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace lvc {

inline bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    const std::size_t n = a.size();
    constexpr std::size_t kWord = sizeof(std::uint32_t);
    const auto sameWordAt = [x, y](std::size_t at) {
        std::uint32_t wx = 0;
        std::uint32_t wy = 0;
        std::memcpy(&wx, x + at, kWord);
        std::memcpy(&wy, y + at, kWord);
        return wx == wy;
    };
    if (n < kWord) {
        for (std::size_t i = 0; i < n; ++i) {
            if (x[i] != y[i]) return false;
        }
        return true;
    }
    // Whole words, then the last word, which may overlap the one before it:
    // a name of nine bytes is three comparisons and no byte loop.
    for (std::size_t at = 0; at + kWord < n; at += kWord) {
        if (!sameWordAt(at)) return false;
    }
    return sameWordAt(n - kWord);
}

}  // namespace lvc
