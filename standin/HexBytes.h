// Byte buffers travel through the stand-in's host-call reports as lowercase hex.
#pragma once

#include <optional>
#include <string>

namespace smdhost {

// The bytes spelled by `hex`; nothing when it is not an even run of hex digits.
std::optional<std::string> fromHex(const std::string& hex);

}  // namespace smdhost
