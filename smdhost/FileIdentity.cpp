/*
 * Reduces a path to two keys, a resolved absolute path and, for an existing file, its device and
 * inode; two paths are the same file when either key matches. fileIdentity() tries realpath() on
 * the whole path, then on its parent folder, and otherwise normalises the text. The keys are a
 * snapshot: a file created later has no inode in an identity taken before.
 */
#include "FileIdentity.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace smdhost {
namespace {

std::optional<std::string> realPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
    return std::string(resolved);
}

// "/a/./b/../c" as "/a/c", by the text alone: for a folder that does not
// exist, which no link can then bend.
std::string lexicallyNormal(const std::string& absolute) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= absolute.size()) {
        std::size_t slash = absolute.find('/', start);
        if (slash == std::string::npos) slash = absolute.size();
        const std::string part = absolute.substr(start, slash - start);
        if (part == "..") {
            // At the root there is nothing to drop, so "/../a" gives "/a".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) == nullptr) return path;
    return std::string(here) + "/" + path;
}

}  // namespace

FileIdentity fileIdentity(const std::string& path) {
    FileIdentity id;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) id.inode = std::make_pair(info.st_dev, info.st_ino);
    if (const std::optional<std::string> whole = realPath(path)) {
        id.resolved = *whole;
        return id;
    }
    // The file is not there yet: its folder resolved, and its own name.
    const std::string full = absolute(path);
    const std::size_t slash = full.rfind('/');
    const std::string name = full.substr(slash + 1);
    // For "/x" the slash is at 0 and the folder's text would be empty, so "/" stands in.
    const std::optional<std::string> folder = realPath(slash == 0 ? "/" : full.substr(0, slash));
    // An empty last part, "." or ".." names no entry of the folder. A root folder adds no text, or
    // "x" would become "//x".
    if (folder && !name.empty() && name != "." && name != "..")
        id.resolved = (*folder == "/" ? "" : *folder) + "/" + name;
    else
        id.resolved = lexicallyNormal(full);
    return id;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    // The inode catches hard links, whose resolved paths differ.
    return a.resolved == b.resolved || (a.inode && b.inode && *a.inode == *b.inode);
}

}  // namespace smdhost
