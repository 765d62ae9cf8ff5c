// A whole line to a stream or descriptor within the line's time, whether the
// host made the descriptor non-blocking or not (LineOutput.h has the rules).
//
// No write can block beyond that, blocking descriptor or not: a pipe gets at
// most PIPE_BUF bytes a write, and only once poll(2) says it has room (on
// Linux a pipe is writable when a page of it, PIPE_BUF bytes, is free); a
// socket is written with MSG_DONTWAIT; a terminal or other device through a
// non-blocking description of its own (/proc/self/fd), the host's flags left
// alone; a regular file waits for no reader. The C stream's lock, which every
// line of this process holds for its write, keeps a room that poll found
// from being taken by another line before the write.
// A write of at most PIPE_BUF bytes to a pipe is all or nothing; what a
// longer line has left when its budget runs out is kept and goes out, before
// anything else of ours, at the start of the next line on that descriptor, so
// that no line is torn or doubled.
#pragma once

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "LineGate.h"
#include "LinePart.h"

#include <ext/stdio_filebuf.h>
#include <ext/stdio_sync_filebuf.h>
#include <fcntl.h>  // open's flags
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace lvc {
namespace line_output_detail {

// How often a line that waits for the host's C stream lock looks again.
constexpr std::chrono::milliseconds kLockTry{1};

// A longer line's rest, when its budget ran out in the middle of it: one for
// standard output and one for standard error, the descriptors that the host
// may make non-blocking. Guarded by the line gate.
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

// How a descriptor is written so that no write waits beyond a line's time,
// whether the host made it non-blocking or not. Its kind alone decides:
// reading its flags would need fcntl, which a 32-bit build against a newer
// C library takes from glibc 2.28 (fcntl64).
// Linux's memory devices: /dev/null, /dev/zero, /dev/full, /dev/random...
constexpr unsigned kMemoryDevicesMajor = 1;

enum class OutputKind {
    Pipe,         // a pipe or FIFO: poll(2) for room, then at most PIPE_BUF
    Socket,       // a socket: send(2) with MSG_DONTWAIT
    Storage,      // a regular file or block device: waits for no reader
    Device,       // a terminal or other device: through a non-blocking description
    NonBlocking,  // that description: takes what fits, EAGAIN when full
};

inline OutputKind outputKind(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return OutputKind::Storage;  // no descriptor: the write fails
    if (S_ISFIFO(st.st_mode)) return OutputKind::Pipe;
    if (S_ISSOCK(st.st_mode)) return OutputKind::Socket;
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return OutputKind::Storage;
    // The kernel's memory devices (/dev/null and its kin) take every write at
    // once: a description of their own for each line would cost an open and
    // a close a round where a host sends its output nowhere.
    if (S_ISCHR(st.st_mode) && major(st.st_rdev) == kMemoryDevicesMajor) return OutputKind::Storage;
    return OutputKind::Device;
}

// Waits until poll(2) says `fd` takes a write, or `until`.
inline bool awaitRoom(int fd, Clock::time_point until, Written& w) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) {
            w.outOfTime = true;
            return false;
        }
        pollfd polled{fd, POLLOUT, 0};
        int ready = 0;
        {
            const StallScope stalled(lineGate().stall());
            ready = ::poll(&polled, 1, static_cast<int>(left.count()));
        }
        // A reader gone (POLLERR) is for the write to find out, as EPIPE.
        if (ready > 0) return (polled.revents & POLLNVAL) == 0;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// As much of `size` bytes at `p` as the descriptor, written as `kind`,
// takes before `until`.
inline Written writeSome(int fd, OutputKind kind, const char* p, std::size_t size,
                         Clock::time_point until) {
    Written w;
    while (w.bytes < size) {
        const std::size_t want = size - w.bytes;
        ssize_t n = 0;
        if (kind == OutputKind::Pipe) {
            // With room for PIPE_BUF bytes, a write of at most that many
            // does not block; a non-blocking pipe that another process
            // filled meanwhile says EAGAIN.
            if (!awaitRoom(fd, until, w)) return w;
            n = ::write(fd, p + w.bytes, std::min<std::size_t>(want, PIPE_BUF));
        } else if (kind == OutputKind::Socket) {
            n = ::send(fd, p + w.bytes, want, MSG_DONTWAIT);
        } else {
            n = ::write(fd, p + w.bytes, want);
        }
        if (n > 0) {
            w.bytes += static_cast<std::size_t>(n);
            continue;
        }
        const bool full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (n == 0 || (n < 0 && errno != EINTR && !full)) return w;
        if (full && !awaitRoom(fd, until, w)) return w;
        if (Clock::now() >= until) {
            w.outOfTime = true;
            return w;
        }
    }
    return w;
}

// As much of `size` bytes at `p` as the descriptor takes before `until`.
// Bounded by `until` whatever the descriptor is (see above).
inline Written writeUntil(int fd, const char* p, std::size_t size, Clock::time_point until) {
    const OutputKind kind = outputKind(fd);
    if (kind != OutputKind::Device) return writeSome(fd, kind, p, size, until);
    // A terminal's write waits until all of it is out (a reader that holds
    // it with ^S, a pseudo-terminal nobody reads), and its poll(2) promises
    // room for one byte. A description of its own, opened non-blocking,
    // takes what fits and leaves the host's flags alone.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const int own = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own < 0) {
        Written none;
        none.outOfTime = true;  // no bounded write: dropped, as for a full output
        return none;
    }
    const Written w = writeSome(own, OutputKind::NonBlocking, p, size, until);
    ::close(own);
    return w;
}

// Lines dropped on descriptors 1 and 2 since one last went out there.
inline std::atomic<unsigned long>* droppedLines(int fd) {
    static std::atomic<unsigned long> counts[2];
    if (fd == STDOUT_FILENO || fd == STDERR_FILENO) return &counts[fd - STDOUT_FILENO];
    return nullptr;
}
inline void countDropped(int fd) {
    if (std::atomic<unsigned long>* count = droppedLines(fd)) ++*count;
}

#ifndef LVC_LINE_PROGRAM
#define LVC_LINE_PROGRAM "lowvoltagecabinet"
#endif

// The line that says how many lines the descriptor did not take.
inline std::string leftOutText(unsigned long count) {
    std::string text = LVC_LINE_PROGRAM ": ";
    appendLineParts(text, count, count == 1 ? " line" : " lines",
                    " left out here: the output took nothing for ", kLineBudget.count(), " ms\n");
    return text;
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
    if (std::atomic<unsigned long>* dropped = droppedLines(fd)) {
        if (const unsigned long count = dropped->load(); count > 0) {
            const std::string note = leftOutText(count);
            const Written w = writeUntil(fd, note.data(), note.size(), until);
            if (w.bytes != note.size()) {
                // Shorter than PIPE_BUF: nothing of it went out, or the
                // descriptor failed; it is tried again with the next line.
                return false;
            }
            dropped->fetch_sub(count);
        }
    }
    const Written w = writeUntil(fd, text.data(), text.size(), until);
    if (w.outOfTime && w.bytes > 0 && unfinished.fd >= 0) unfinished.rest.assign(text, w.bytes);
    return w.bytes == text.size() || (w.outOfTime && w.bytes > 0);
}

// std::cout and std::cerr synchronised with stdio (the default): their
// buffer writes into a C stream. The C stream's own lock is held too, so that
// the host's printf output and this line keep their order; it is tried
// until `until`, as a host thread may hold it for as long as its own output
// waits. False when the C stream has no descriptor; else whether the line
// went out.
inline std::optional<bool> writeThroughCStream(std::FILE* file, const std::string& text,
                                               Clock::time_point until) {
    const int fd = fileno(file);
    if (fd < 0) return std::nullopt;
    if (ftrylockfile(file) != 0) {
        const StallScope stalled(lineGate().stall());
        do {
            if (Clock::now() >= until) return false;  // dropped
            std::this_thread::sleep_for(kLockTry);
        } while (ftrylockfile(file) != 0);
    }
    std::fflush(file);
    const bool out = writeAll(fd, text, until);
    funlockfile(file);
    return out;
}

// The descriptor the stream's own buffer writes to, if it has one.
inline int streamDescriptor(std::ostream& os) {
    std::streambuf* buffer = os.rdbuf();
    if (auto* sync = dynamic_cast<__gnu_cxx::stdio_sync_filebuf<char>*>(buffer))
        return sync->file() != nullptr ? fileno(sync->file()) : -1;
    if (auto* own = dynamic_cast<__gnu_cxx::stdio_filebuf<char>*>(buffer)) return own->fd();
    return -1;
}

// Writes `text` to `os`; false when the line was dropped for an output that
// took nothing.
inline bool writeToStream(std::ostream& os, const std::string& text, Clock::time_point until) {
    if (!os.good()) return true;
    std::streambuf* buffer = os.rdbuf();
    if (buffer == nullptr) return true;
    if (auto* sync = dynamic_cast<__gnu_cxx::stdio_sync_filebuf<char>*>(buffer)) {
        if (sync->file() != nullptr) {
            if (const std::optional<bool> out = writeThroughCStream(sync->file(), text, until))
                return *out;
        }
    } else if (auto* own = dynamic_cast<__gnu_cxx::stdio_filebuf<char>*>(buffer)) {
        // After sync_with_stdio(false): the stream buffers on the descriptor
        // itself. What it holds goes first.
        if (own->fd() >= 0) return !os.flush() || writeAll(own->fd(), text, until);
    }
    os.write(text.data(), static_cast<std::streamsize>(text.size()));
    os.flush();
    return true;
}

}  // namespace line_output_detail

}  // namespace lvc
