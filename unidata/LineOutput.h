// Information and error lines that go out whole: many devices of one process
// write from their own threads, and a line written in pieces can be split by
// another thread's line.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>

#include <stdio.h>
#include <unistd.h>

namespace lvc {

// Writes `line`, ended with a newline, in one write(2) on the stream's
// descriptor, after what the stream had buffered, with the stream locked so
// that no other thread's stdio output comes between.
inline void writeLine(std::FILE* stream, std::string line) {
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    flockfile(stream);
    std::fflush(stream);
    const int fd = fileno(stream);
    if (fd < 0) {
        std::fwrite(line.data(), 1, line.size(), stream);
        std::fflush(stream);
    } else {
        const char* p = line.data();
        std::size_t left = line.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    funlockfile(stream);
}

// The text of `parts`, written as an ostream would write them.
template <typename... Parts>
std::string lineText(Parts&&... parts) {
    std::ostringstream os;
    (os << ... << std::forward<Parts>(parts));
    return os.str();
}

// One information line on standard output.
template <typename... Parts>
void infoLine(Parts&&... parts) {
    writeLine(stdout, lineText(std::forward<Parts>(parts)...));
}

// One error line on standard error.
template <typename... Parts>
void errorLine(Parts&&... parts) {
    writeLine(stderr, lineText(std::forward<Parts>(parts)...));
}

}  // namespace lvc
