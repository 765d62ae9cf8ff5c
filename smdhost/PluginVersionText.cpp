#include "PluginVersionText.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>

#include "BoundedRead.h"
#include "HostExit.h"

namespace smdhost {
namespace {

// Far above any build of the plug-in, sanitizer builds with their debugging
// information included.
constexpr ReadLimit kPluginLimit{std::size_t{512} * 1024 * 1024, "512 MiB"};

constexpr char kPrefix[] = "lowvoltagecabinet version ";
constexpr std::size_t kMaxVersionLength = 64;

// A version is printable, without blanks, and ends in the zero byte that
// ends the C string the plug-in keeps it in.
std::optional<std::string> versionAt(const std::string& bytes, std::size_t at) {
    const std::size_t start = at + sizeof kPrefix - 1;
    std::size_t end = start;
    while (end < bytes.size() && end - start <= kMaxVersionLength &&
           std::isgraph(static_cast<unsigned char>(bytes[end])) != 0)
        ++end;
    if (end == start || end >= bytes.size() || bytes[end] != '\0') return std::nullopt;
    return bytes.substr(at, end - at);
}

}  // namespace

std::string pluginVersionText(const std::string& path) {
    const std::optional<std::string> bytes = readBoundedFile(path, "plug-in", kPluginLimit);
    if (!bytes) throw failure("cannot read plug-in " + path + ": " + std::strerror(ENOENT));
    for (std::size_t at = bytes->find(kPrefix); at != std::string::npos;
         at = bytes->find(kPrefix, at + 1)) {
        // The text of its own, not a longer string that contains it.
        if (at > 0 && (*bytes)[at - 1] != '\0') continue;
        if (const std::optional<std::string> text = versionAt(*bytes, at)) return *text;
    }
    throw failure("plug-in " + path + " carries no version text (\"" + std::string(kPrefix) +
                  "...\")");
}

}  // namespace smdhost
