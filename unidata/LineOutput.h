// Information and error lines, written as the host sees stream output: an
// information line through std::cout, an error line through std::cerr, whole.
//
// Many devices of one process write from their own threads, and the host may
// change the global locale, route std::cout or std::cerr to a buffer of its
// own, or turn off their synchronisation with stdio. So a line's text is
// built first, with its numbers in the classic locale whatever the host's
// global locale is, and then goes out under one lock of ours in one piece:
// - std::cout on the C library's stdout (the usual case, with or without
//   sync_with_stdio): what the stream or stdout had buffered is flushed, then
//   the line goes to the descriptor in one write(2), so that a line of one
//   device can never be split by another's, nor by the C library's buffering;
// - a stream routed elsewhere: one write() of the stream, then flush().
// A line never throws. A stream that has failed already gets nothing, as
// stream output would give it nothing; a routed stream's own failure is left
// in its state, as stream output leaves it.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>

#include "LinePart.h"

#include <ext/stdio_filebuf.h>
#include <ext/stdio_sync_filebuf.h>
#include <stdio.h>
#include <unistd.h>

namespace lvc {

namespace line_output_detail {

// One lock for every line of this library, on any stream. A program that
// includes this header too (smdhost) has a lock of its own; its lines and the
// plug-in's still never split, since on the standard streams each is one
// write(2) under the C stream's lock.
inline std::mutex& lineMutex() {
    static std::mutex mutex;
    return mutex;
}

// All of `text` to the descriptor; false when it cannot be written.
inline bool writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// std::cout and std::cerr synchronised with stdio (the default): their
// buffer writes into a C stream. The C stream's own lock is held too, so that
// the host's printf output and this line keep their order. False when the C
// stream has no descriptor.
inline bool writeThroughCStream(std::FILE* file, const std::string& text) {
    const int fd = fileno(file);
    if (fd < 0) return false;
    flockfile(file);
    std::fflush(file);
    writeAll(fd, text);
    funlockfile(file);
    return true;
}

inline void writeToStream(std::ostream& os, const std::string& text) {
    if (!os.good()) return;
    std::streambuf* buffer = os.rdbuf();
    if (buffer == nullptr) return;
    if (auto* sync = dynamic_cast<__gnu_cxx::stdio_sync_filebuf<char>*>(buffer)) {
        if (sync->file() != nullptr && writeThroughCStream(sync->file(), text)) return;
    } else if (auto* own = dynamic_cast<__gnu_cxx::stdio_filebuf<char>*>(buffer)) {
        // After sync_with_stdio(false): the stream buffers on the descriptor
        // itself. What it holds goes first.
        if (own->fd() >= 0) {
            if (os.flush()) writeAll(own->fd(), text);
            return;
        }
    }
    os.write(text.data(), static_cast<std::streamsize>(text.size()));
    os.flush();
}

}  // namespace line_output_detail

// Writes `line`, ended with a newline, to `os` in one piece (see above).
inline void writeLine(std::ostream& os, std::string line) {
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    try {
        std::lock_guard<std::mutex> lock(line_output_detail::lineMutex());
        line_output_detail::writeToStream(os, line);
    } catch (...) {
        // A host's stream that throws on failure (its exception mask), or a
        // lock that cannot be taken: the line is dropped, the caller goes on.
    }
}

// The C library's standard streams name the C++ ones: stdout is std::cout,
// stderr is std::cerr.
inline void writeLine(std::FILE* stream, std::string line) {
    if (stream == stdout) {
        writeLine(std::cout, std::move(line));
    } else if (stream == stderr) {
        writeLine(std::cerr, std::move(line));
    } else {
        if (line.empty() || line.back() != '\n') line.push_back('\n');
        std::lock_guard<std::mutex> lock(line_output_detail::lineMutex());
        if (!line_output_detail::writeThroughCStream(stream, line)) {
            std::fwrite(line.data(), 1, line.size(), stream);
            std::fflush(stream);
        }
    }
}

// The text of `parts`, written as an ostream in the classic locale writes them.
template <typename... Parts>
std::string lineText(const Parts&... parts) {
    std::string text;
    appendLineParts(text, parts...);
    return text;
}

// One information line on standard output (std::cout).
template <typename... Parts>
void infoLine(Parts&&... parts) {
    writeLine(std::cout, lineText(parts...));
}

// One error line on standard error (std::cerr).
template <typename... Parts>
void errorLine(Parts&&... parts) {
    writeLine(std::cerr, lineText(parts...));
}

}  // namespace lvc
