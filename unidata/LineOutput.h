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
// A line never throws, not even when its text cannot be built (bad_alloc).
// A stream that has failed already gets nothing, as stream output would give
// it nothing; a routed stream's own failure is left in its state, as stream
// output leaves it.
//
// The host may make its standard output and error non-blocking, and their
// reader may be slow. A line waits for them at most kLineBudget, the lock
// included, and is then dropped whole rather than hold the device's walk.
// A write of at most PIPE_BUF bytes to a pipe is all or nothing; what a
// longer line has left when its budget runs out is kept and goes out, before
// anything else of ours, at the start of the next line on that descriptor, so
// that no line is torn or doubled.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include "LinePart.h"

#include <ext/stdio_filebuf.h>
#include <ext/stdio_sync_filebuf.h>
#include <poll.h>
#include <stdio.h>
#include <unistd.h>

namespace lvc {

// The longest one line may hold its writer for an output that does not take it.
inline constexpr std::chrono::milliseconds kLineBudget{100};

namespace line_output_detail {

using Clock = std::chrono::steady_clock;

// One lock for every line of this library, on any stream. A program that
// includes this header too (smdhost) has a lock of its own; its lines and the
// plug-in's still never split, since on the standard streams each is one
// write(2) under the C stream's lock.
inline std::mutex& lineMutex() {
    static std::mutex mutex;
    return mutex;
}

// How often a line that waits for a lock looks again.
constexpr std::chrono::milliseconds kLockTry{1};

// Takes lineMutex() unless `until` passes first. Tried rather than timed:
// a timed mutex waits in a call that ThreadSanitizer does not follow.
inline std::unique_lock<std::mutex> lineLock(Clock::time_point until) {
    std::unique_lock<std::mutex> lock(lineMutex(), std::try_to_lock);
    while (!lock.owns_lock() && Clock::now() < until) {
        std::this_thread::sleep_for(kLockTry);
        lock.try_lock();
    }
    return lock;
}

// A longer line's rest, when its budget ran out in the middle of it: one for
// standard output and one for standard error, the descriptors that the host
// may make non-blocking. Guarded by lineMutex().
struct UnfinishedLine {
    int fd = -1;
    std::string rest;
};
inline UnfinishedLine& unfinishedLine(int fd) {
    static UnfinishedLine lines[2] = {{STDOUT_FILENO, {}}, {STDERR_FILENO, {}}};
    static UnfinishedLine none;
    if (fd == STDOUT_FILENO || fd == STDERR_FILENO) return lines[fd - STDOUT_FILENO];
    none = UnfinishedLine{};
    return none;
}

struct Written {
    std::size_t bytes = 0;
    bool outOfTime = false;  // the descriptor was full until `until`; else done or failed
};

// As much of `size` bytes at `p` as the descriptor takes before `until`.
// Bounded by `until`: a full descriptor is waited for with poll.
inline Written writeUntil(int fd, const char* p, std::size_t size, Clock::time_point until) {
    Written w;
    while (w.bytes < size) {
        const ssize_t n = ::write(fd, p + w.bytes, size - w.bytes);
        if (n > 0) {
            w.bytes += static_cast<std::size_t>(n);
            continue;
        }
        const bool full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (n == 0 || (n < 0 && errno != EINTR && !full)) return w;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) {
            w.outOfTime = true;
            return w;
        }
        if (!full) continue;
        pollfd polled{fd, POLLOUT, 0};
        ::poll(&polled, 1, static_cast<int>(left.count()));
    }
    return w;
}

// `text`, a whole line, to the descriptor before `until`, after what an
// earlier line left there; false when the line was dropped.
inline bool writeAll(int fd, const std::string& text, Clock::time_point until) {
    UnfinishedLine& unfinished = unfinishedLine(fd);
    if (!unfinished.rest.empty()) {
        const Written w = writeUntil(fd, unfinished.rest.data(), unfinished.rest.size(), until);
        if (w.outOfTime) {
            unfinished.rest.erase(0, w.bytes);
            return false;  // this line is dropped: the earlier one finishes first
        }
        unfinished.rest.clear();  // written, or the descriptor failed for good
    }
    const Written w = writeUntil(fd, text.data(), text.size(), until);
    if (w.outOfTime && w.bytes > 0 && unfinished.fd >= 0) unfinished.rest.assign(text, w.bytes);
    return w.bytes == text.size() || (w.outOfTime && w.bytes > 0);
}

// std::cout and std::cerr synchronised with stdio (the default): their
// buffer writes into a C stream. The C stream's own lock is held too, so that
// the host's printf output and this line keep their order; it is tried
// until `until`, as a host thread may hold it for as long as its own output
// waits. False when the C stream has no descriptor.
inline bool writeThroughCStream(std::FILE* file, const std::string& text, Clock::time_point until) {
    const int fd = fileno(file);
    if (fd < 0) return false;
    while (ftrylockfile(file) != 0) {
        if (Clock::now() >= until) return true;  // dropped
        std::this_thread::sleep_for(kLockTry);
    }
    std::fflush(file);
    writeAll(fd, text, until);
    funlockfile(file);
    return true;
}

inline void writeToStream(std::ostream& os, const std::string& text, Clock::time_point until) {
    if (!os.good()) return;
    std::streambuf* buffer = os.rdbuf();
    if (buffer == nullptr) return;
    if (auto* sync = dynamic_cast<__gnu_cxx::stdio_sync_filebuf<char>*>(buffer)) {
        if (sync->file() != nullptr && writeThroughCStream(sync->file(), text, until)) return;
    } else if (auto* own = dynamic_cast<__gnu_cxx::stdio_filebuf<char>*>(buffer)) {
        // After sync_with_stdio(false): the stream buffers on the descriptor
        // itself. What it holds goes first.
        if (own->fd() >= 0) {
            if (os.flush()) writeAll(own->fd(), text, until);
            return;
        }
    }
    os.write(text.data(), static_cast<std::streamsize>(text.size()));
    os.flush();
}

}  // namespace line_output_detail

// Writes `line`, ended with a newline, to `os` in one piece (see above).
inline void writeLine(std::ostream& os, std::string line) noexcept {
    const auto until = line_output_detail::Clock::now() + kLineBudget;
    try {
        if (line.empty() || line.back() != '\n') line.push_back('\n');
        const std::unique_lock<std::mutex> lock = line_output_detail::lineLock(until);
        if (lock.owns_lock()) line_output_detail::writeToStream(os, line, until);
    } catch (...) {
        // A host's stream that throws on failure (its exception mask), no
        // memory for the newline, or a lock that cannot be taken: the line
        // is dropped, the caller goes on.
    }
}

// The C library's standard streams name the C++ ones: stdout is std::cout,
// stderr is std::cerr.
inline void writeLine(std::FILE* stream, std::string line) noexcept {
    if (stream == stdout) {
        writeLine(std::cout, std::move(line));
    } else if (stream == stderr) {
        writeLine(std::cerr, std::move(line));
    } else {
        const auto until = line_output_detail::Clock::now() + kLineBudget;
        try {
            if (line.empty() || line.back() != '\n') line.push_back('\n');
            const std::unique_lock<std::mutex> lock = line_output_detail::lineLock(until);
            if (lock.owns_lock() && !line_output_detail::writeThroughCStream(stream, line, until)) {
                std::fwrite(line.data(), 1, line.size(), stream);
                std::fflush(stream);
            }
        } catch (...) {
            // As above: the line is dropped.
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

// One information line on standard output (std::cout). A text that cannot be
// built (no memory, a part whose output throws) is no line.
template <typename... Parts>
void infoLine(Parts&&... parts) noexcept {
    try {
        writeLine(std::cout, lineText(parts...));
    } catch (...) {}
}

// One error line on standard error (std::cerr), as infoLine.
template <typename... Parts>
void errorLine(Parts&&... parts) noexcept {
    try {
        writeLine(std::cerr, lineText(parts...));
    } catch (...) {}
}

}  // namespace lvc
