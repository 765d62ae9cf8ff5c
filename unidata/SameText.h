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
    std::size_t n = a.size();
    for (; n >= sizeof(std::uint32_t); n -= sizeof(std::uint32_t)) {
        std::uint32_t wx = 0;
        std::uint32_t wy = 0;
        std::memcpy(&wx, x, sizeof wx);
        std::memcpy(&wy, y, sizeof wy);
        if (wx != wy) return false;
        x += sizeof wx;
        y += sizeof wy;
    }
    for (; n > 0; --n, ++x, ++y) {
        if (*x != *y) return false;
    }
    return true;
}

}  // namespace lvc
