// Descriptors a benchmark holds open to play a host with many of its own.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

// Descriptors held open, as a host holds its own sockets and files: every
// session opened meanwhile numbers above them.
class ExtraDescriptors {
public:
    explicit ExtraDescriptors(int count) {
        // Room for them and for the devices' sessions above them.
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        fds_.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) throw std::runtime_error("cannot open descriptor " + std::to_string(i));
            fds_.push_back(fd);
        }
    }
    ~ExtraDescriptors() {
        for (int fd : fds_) ::close(fd);
    }
    ExtraDescriptors(const ExtraDescriptors&) = delete;
    ExtraDescriptors& operator=(const ExtraDescriptors&) = delete;

    int highest() const { return fds_.empty() ? -1 : fds_.back(); }

private:
    std::vector<int> fds_;
};
