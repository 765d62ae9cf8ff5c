// Reading an input file whole, but never more of it than a limit: a file that
// is far too large, or a device such as /dev/zero that never ends, is refused
// instead of filling the memory.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace smdhost {

struct ReadLimit {
    std::size_t bytes;
    const char* text;  // the limit as the refusal names it, e.g. "64 KiB"
};

// What may be read: a regular file only, or a pipe or device too (a
// passphrase handed over through a pipe).
enum class FileKinds { RegularOnly, Any };

// The file's bytes; nothing when it does not exist. A file whose size is
// known to be above the limit is not read at all; any other file is read no
// further than one byte past it; a regular file takes the room of its size.
// `what` names the file in messages ("config file"). Throws
// HostExit (exit code 2):
//   "cannot read WHAT PATH: REASON"
//   "WHAT PATH is larger than LIMIT; not read"
//   "WHAT PATH is not a regular file (KIND)", with FileKinds::RegularOnly,
//   before the file is opened for reading
// `inspect`, when given, sees the opened file's status before anything is
// read from it, and may refuse it by throwing.
std::optional<std::string> readBoundedFile(
    const std::string& path, const std::string& what, ReadLimit limit,
    FileKinds kinds = FileKinds::RegularOnly,
    const std::function<void(const struct stat&)>& inspect = {});

// "a directory", "a named pipe", "a character device", ...: what a file that
// is not a regular one is, for messages.
std::string fileKindText(mode_t mode);

// What PATH is when it exists and is not a regular file ("a named pipe");
// nothing for a regular file or one that cannot be reached. Looked at through
// a descriptor of the path alone, never opened for reading, so that neither
// a named pipe nor a device holds the caller or is touched.
std::optional<std::string> nonRegularFileKind(const std::string& path);

}  // namespace smdhost
