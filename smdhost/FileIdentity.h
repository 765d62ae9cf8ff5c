// One file however it is named: "x", "./x", "sub/../x" and a link to x are
// the same file, so that two writers of one run never share it and a cache
// never replaces one of the run's inputs.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace smdhost {

struct FileIdentity {
    // The absolute path with every link, "." and ".." of its folders
    // resolved (and of the file itself, where it exists).
    std::string resolved;
    // Where the file exists: its device and inode.
    std::optional<std::pair<dev_t, ino_t>> inode;
};

FileIdentity fileIdentity(const std::string& path);

// The same resolved path, or the same device and inode.
bool sameFile(const FileIdentity& a, const FileIdentity& b);

}  // namespace smdhost
