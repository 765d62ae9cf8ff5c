// A settings file's text, read whole before the INI reader sees it.
//
// The file is one that a person or a tool put under "./ini/"; it may be
// anything. A FIFO would hold the open or the first read for ever, a device
// such as /dev/zero never ends, and a huge file would be held in memory
// whole. So only a regular file of at most kMaxSettingsFileBytes is read, in
// one open and through that one descriptor; any other fails the way a file
// that cannot be opened fails, with the INI reader's own error, before
// anything of it is read.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

#include <boost/property_tree/ini_parser.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lvc {

constexpr std::size_t kMaxSettingsFileBytes = std::size_t{1024} * 1024;

namespace settings_file_text_detail {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

inline boost::property_tree::ini_parser_error cannotOpen(const std::string& path) {
    return boost::property_tree::ini_parser_error("cannot open file", path, 0);
}

}  // namespace settings_file_text_detail

// The whole text of the file at `path`; throws the INI reader's "cannot open
// file" error for a file that cannot be opened, is not a regular file, is
// larger than kMaxSettingsFileBytes (also when it grows past that while it is
// read) or cannot be read to its end.
inline std::string readSettingsFileText(const std::string& path) {
    using settings_file_text_detail::cannotOpen;
    // Non-blocking, so that opening a FIFO without a writer returns at once.
    const settings_file_text_detail::Descriptor file(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) throw cannotOpen(path);
    struct stat about {};
    if (::fstat(file.get(), &about) != 0 || !S_ISREG(about.st_mode) || about.st_size < 0 ||
        static_cast<unsigned long long>(about.st_size) > kMaxSettingsFileBytes)
        throw cannotOpen(path);

    std::string text;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw cannotOpen(path);
        if (n == 0) break;
        if (text.size() + static_cast<std::size_t>(n) > kMaxSettingsFileBytes)
            throw cannotOpen(path);
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace lvc
