/*
 * Reads a whole cache file into a string and replaces one through a temporary file. A write goes
 * to the temporary file, is flushed to disk and closed, and then renamed over the target, so a
 * failure before the rename leaves the old record in place. Both paths hold their descriptor in a
 * small owner that closes it on early exits.
 */
#include "CacheFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HostExit.h"

namespace smdhost {
namespace {

HostExit cacheError(const char* what, const std::string& path, int err) {
    return failure(std::string("cannot ") + what + " cache file " + path + ": " +
                   std::strerror(err));
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor to the caller and leaves -1 behind, so the destructor does not close it
    // a second time.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

}  // namespace

std::optional<std::string> readCacheFile(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // A missing file is an ordinary first run, not an error.
        if (errno == ENOENT) return std::nullopt;
        throw cacheError("read", path, errno);
    }
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before any byte came, so it is tried again.
            if (errno == EINTR) continue;
            throw cacheError("read", path, errno);
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

void writeCacheFile(const std::string& path, const std::string& bytes) {
    // The temporary file lies beside the target so that the rename stays on
    // one file system and is atomic.
    const std::string temp = path + ".tmp." + std::to_string(::getpid());
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) throw cacheError("write", temp, errno);

    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The error number is saved first because unlink may overwrite errno.
            const int err = errno;
            ::unlink(temp.c_str());
            throw cacheError("write", temp, err);
        }
        // A write may take fewer bytes than asked; the loop goes on from there.
        done += static_cast<std::size_t>(n);
    }
    // If fsync fails, close is skipped here and the destructor closes the descriptor.
    if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw cacheError("write", temp, err);
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw cacheError("replace", path, err);
    }
}

}  // namespace smdhost
