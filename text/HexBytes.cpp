/*
 * Turns bytes into hex text and back, high digit first, so that fromHex restores what toHex wrote.
 */
#include "HexBytes.h"

#include <cstddef>

namespace lvc {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

// The digit's value, 0 to 15, or -1, which makes fromHex reject the whole text.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string toHex(const unsigned char* data, unsigned int size) {
    std::string out;
    out.reserve(static_cast<std::size_t>(size) * 2);
    for (unsigned int i = 0; i < size; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0x0f]);
    }
    return out;
}

std::optional<std::string> fromHex(const std::string& hex) {
    // An even length keeps hex[i + 1] below in range; empty text passes and yields an empty
    // string, not nullopt.
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digitValue(hex[i]);
        const int low = digitValue(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "2f" gives 2 * 16 + 15 = 47.
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

}  // namespace lvc
