// 32-bit builds list directories with 64-bit offsets and inode numbers too:
// without it readdir gives up early on file systems that hand out large ones,
// and temporary files of ended runs would stay.
#define _FILE_OFFSET_BITS 64

#include "CacheFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "BoundedRead.h"
#include "FileDescriptor.h"
#include "HostExit.h"
#include "LineOutput.h"

namespace smdhost {
namespace {

HostExit cacheError(const char* what, const std::string& path, int err) {
    return failure(std::string("cannot ") + what + " cache file " + path + ": " +
                   std::strerror(err));
}

const char kTempInfix[] = ".tmp.";

std::string tempPath(const std::string& path, pid_t pid) {
    return path + kTempInfix + std::to_string(pid);
}

// The pid in "BASE.tmp.<pid>", or 0 when `name` is not such a name.
pid_t tempFilePid(const std::string& name, const std::string& base) {
    const std::string prefix = base + kTempInfix;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
    const std::string digits = name.substr(prefix.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return static_cast<pid_t>(std::stol(digits));
}

bool processRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

std::optional<std::string> readCacheFile(const std::string& path) {
    return readBoundedFile(path, "cache file", ReadLimit{kMaxCacheFileBytes, "64 KiB"});
}

void prepareCacheFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        throw failure("cache file " + path + " is not a regular file");

    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;  // the first write names the problem
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(d);
        if (entry == nullptr) {
            if (errno != 0)
                lvc::errorLine("smdhost: cannot list ", dir,
                               " for temporary cache files: ", std::strerror(errno));
            break;
        }
        const pid_t pid = tempFilePid(entry->d_name, base);
        if (pid <= 0 || (pid != ::getpid() && processRuns(pid))) continue;
        const std::string temp = tempPath(path, pid);
        struct stat tempInfo {};
        if (::lstat(temp.c_str(), &tempInfo) != 0 || !S_ISREG(tempInfo.st_mode)) continue;
        if (::unlink(temp.c_str()) != 0)
            lvc::errorLine("smdhost: cannot remove ", temp, ": ", std::strerror(errno));
    }
    ::closedir(d);
}

void writeCacheFile(const std::string& path, const std::string& bytes,
                    std::chrono::milliseconds beforeSync) {
    // The temporary file lies beside the target so that the rename stays on
    // one file system and is atomic. A run killed before the rename leaves
    // it; the next run's prepareCacheFile removes it.
    const std::string temp = tempPath(path, ::getpid());
    // Made afresh, never through a link another user may have put there.
    ::unlink(temp.c_str());
    FileDescriptor fd(
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd.get() < 0) throw cacheError("write", temp, errno);

    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::unlink(temp.c_str());
            throw cacheError("write", temp, err);
        }
        done += static_cast<std::size_t>(n);
    }
    if (beforeSync > std::chrono::milliseconds::zero()) std::this_thread::sleep_for(beforeSync);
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
