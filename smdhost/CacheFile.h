// The file in which smdhost keeps the device's last saved record between runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace smdhost {

// Files above this size are refused unread; a record has 591 bytes.
constexpr std::size_t kMaxCacheFileBytes = std::size_t{64} * 1024;

// The file's bytes; nothing when it does not exist. Throws HostExit (exit
// code 2) when it exists but cannot be read, or holds more than 64 KiB.
std::optional<std::string> readCacheFile(const std::string& path);

// Makes sure that the path can be replaced by saved records: throws HostExit
// when it names something that is not a regular file (a device such as
// /dev/null would otherwise be replaced by one). Then removes the temporary
// files FILE.tmp.<pid> that a run killed during a write left beside it, of
// processes that no longer run.
void prepareCacheFile(const std::string& path);

// Replaces the file's contents in one step: a reader sees the old record or
// the new one, never a part. Throws HostExit on failure. `beforeSync`, for
// tests only: a wait before the fsync, as a slow disk has.
void writeCacheFile(const std::string& path, const std::string& bytes,
                    std::chrono::milliseconds beforeSync = std::chrono::milliseconds::zero());

}  // namespace smdhost
