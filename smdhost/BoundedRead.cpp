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

std::optional<std::string> readBoundedFile(const std::string& path, const std::string& what,
                                           ReadLimit limit,
                                           const std::function<void(const struct stat&)>& inspect) {
    auto cannotRead = [&](int err) {
        return failure("cannot read " + what + " " + path + ": " + std::strerror(err));
    };
    auto tooLarge = [&] {
        return failure(what + " " + path + " is larger than " + limit.text + "; not read");
    };

    // Opened without waiting, so that a named pipe without a writer does not
    // hold the start up; reads wait again afterwards.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw cannotRead(errno);
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) throw cannotRead(errno);

    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw cannotRead(errno);
    if (inspect) inspect(info);
    if (S_ISREG(info.st_mode) && static_cast<unsigned long long>(info.st_size) > limit.bytes)
        throw tooLarge();

    // /dev/zero and pipes show size 0: the read itself stops one byte past the limit.
    std::string bytes;
    char buffer[4096];
    while (bytes.size() <= limit.bytes) {
        const std::size_t want = std::min(sizeof buffer, limit.bytes + 1 - bytes.size());
        const ssize_t n = ::read(fd.get(), buffer, want);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw cannotRead(errno);
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (bytes.size() > limit.bytes) throw tooLarge();
    return bytes;
}

}  // namespace smdhost
