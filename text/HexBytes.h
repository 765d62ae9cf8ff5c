// Bytes as lowercase hex and back: the form in which the host calls carry
// byte buffers ("data"), and in which the tree shows bytes that are not text.
#pragma once

#include <optional>
#include <string>

namespace lvc {

// Two lowercase hex digits per byte.
std::string toHex(const unsigned char* data, unsigned int size);

// The bytes spelled by `hex` (either case); nothing when it is not an even
// run of hex digits.
std::optional<std::string> fromHex(const std::string& hex);

}  // namespace lvc
