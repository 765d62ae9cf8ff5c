// The file in which smdhost keeps the device's last saved record between runs.
#pragma once

#include <optional>
#include <string>

namespace smdhost {

// The file's bytes; nothing when it does not exist. Throws HostExit (exit
// code 2) when it exists but cannot be read.
std::optional<std::string> readCacheFile(const std::string& path);

// Replaces the file's contents in one step: a reader sees the old record or
// the new one, never a part. Throws HostExit on failure.
void writeCacheFile(const std::string& path, const std::string& bytes);

}  // namespace smdhost
