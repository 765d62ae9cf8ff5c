#include "BoundedRead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileDescriptor.h"
#include "HostExit.h"

namespace smdhost {

namespace {

// Opened without waiting, so that a named pipe without a writer does not
// hold the start up, and without becoming a terminal's controlling process.
int openWithoutWaiting(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

// The mode of what the path names, from a descriptor of the path alone
// (O_PATH): it opens nothing for reading, so it reaches no device's driver
// and waits for no pipe's writer. Nothing when the path cannot be opened so.
std::optional<mode_t> modeWithoutOpening(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) return std::nullopt;
    return info.st_mode;
}

// Reads to the end, or until `most` bytes, into `bytes` (first given
// `room`); 0, or the errno of the read that failed.
int readAtMost(int fd, std::size_t most, std::size_t room, std::string& bytes) {
    bytes.reserve(room);
    char buffer[4096];
    while (bytes.size() < most) {
        const std::size_t want = std::min(sizeof buffer, most - bytes.size());
        const ssize_t n = ::read(fd, buffer, want);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        const std::size_t got = static_cast<std::size_t>(n);
        if (bytes.capacity() - bytes.size() < got)
            bytes.reserve(std::min(most, bytes.capacity() * 2 + got));
        bytes.append(buffer, got);
    }
    return 0;
}

}  // namespace

std::string fileKindText(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISREG(mode)) return "a regular file";
    return "neither a file nor a device";
}

std::optional<std::string> nonRegularFileKind(const std::string& path) {
    const std::optional<mode_t> mode = modeWithoutOpening(path);
    if (!mode || S_ISREG(*mode)) return std::nullopt;
    return fileKindText(*mode);
}

std::optional<std::string> readBoundedFile(const std::string& path, const std::string& what,
                                           ReadLimit limit, FileKinds kinds,
                                           const std::function<void(const struct stat&)>& inspect) {
    auto cannotRead = [&](int err) {
        return failure("cannot read " + what + " " + path + ": " + std::strerror(err));
    };
    auto tooLarge = [&] {
        return failure(what + " " + path + " is larger than " + limit.text + "; not read");
    };

    const auto notRegular = [&](mode_t mode) {
        return failure(what + " " + path + " is not a regular file (" + fileKindText(mode) + ")");
    };
    // A device is not even opened for reading; the file opened is then
    // looked at again, in case the path was changed in between.
    if (kinds == FileKinds::RegularOnly)
        if (const std::optional<mode_t> mode = modeWithoutOpening(path); mode && !S_ISREG(*mode))
            throw notRegular(*mode);
    FileDescriptor fd(openWithoutWaiting(path));
    if (fd.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw cannotRead(errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw cannotRead(errno);
    if (inspect) inspect(info);
    const bool regular = S_ISREG(info.st_mode);
    if (!regular && kinds == FileKinds::RegularOnly) throw notRegular(info.st_mode);
    if (regular && static_cast<unsigned long long>(info.st_size) > limit.bytes) throw tooLarge();
    // Reads wait again from here on.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) throw cannotRead(errno);

    // A regular file is read into room for its size, taken at once, rather
    // than into a buffer that doubles past it. Pipes and some regular files
    // (/proc's) show a size that is not theirs: the read itself stops one
    // byte past the limit.
    std::string bytes;
    const std::size_t room = regular ? static_cast<std::size_t>(info.st_size) + 1 : 4096;
    if (const int err = readAtMost(fd.get(), limit.bytes + 1, room, bytes)) throw cannotRead(err);
    if (bytes.size() > limit.bytes) throw tooLarge();
    return bytes;
}

}  // namespace smdhost
