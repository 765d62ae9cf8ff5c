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
// reader may be slow. A line waits at most kLineBudget for an output that
// takes nothing (its own writes, and those of the lines ahead of it), and is
// then dropped whole rather than hold the device's walk. Waiting behind lines
// that are going out is not counted: many devices writing at once to an
// output that takes everything lose no line, however busy the processor.
// That wait has a bound of its own, kLineQueueLimit.
// A write of at most PIPE_BUF bytes to a pipe is all or nothing; what a
// longer line has left when its budget runs out is kept and goes out, before
// anything else of ours, at the start of the next line on that descriptor, so
// that no line is torn or doubled.
#pragma once

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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

// The longest a line waits behind others that do go out (a processor too
// busy to run their writers): a bound, never reached with a working output.
inline constexpr std::chrono::seconds kLineQueueLimit{1};

namespace line_output_detail {

using Clock = std::chrono::steady_clock;

// Time in which the output took nothing: what a line holding the gate spent
// in poll(2) for a full descriptor, or waiting for the host's C stream lock.
// Lines waiting behind it read it, so that they count only that time.
class OutputStall {
public:
    using Ticks = std::int64_t;  // steady-clock nanoseconds

    static Ticks ticks(Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    }
    void begin() { since_.store(ticks(Clock::now())); }
    void end() {
        const Ticks since = since_.exchange(0);
        if (since != 0) total_.fetch_add(ticks(Clock::now()) - since);
    }
    // The stall so far, as a waiter that came at `start` with `totalAtStart` sees it.
    Clock::duration since(Clock::time_point start, Ticks totalAtStart) const {
        Ticks stalled = total_.load() - totalAtStart;
        const Ticks open = since_.load();
        if (open != 0) stalled += ticks(Clock::now()) - std::max(open, ticks(start));
        return std::chrono::nanoseconds(std::max<Ticks>(stalled, 0));
    }
    Ticks total() const { return total_.load(); }

private:
    std::atomic<Ticks> total_{0};
    std::atomic<Ticks> since_{0};  // 0: not stalled now
};

// While it lives, the output counts as taking nothing.
class StallScope {
public:
    explicit StallScope(OutputStall& stall) : stall_(stall) { stall_.begin(); }
    ~StallScope() { stall_.end(); }
    StallScope(const StallScope&) = delete;
    StallScope& operator=(const StallScope&) = delete;

private:
    OutputStall& stall_;
};

// One gate for every line of this library, on any stream: one line at a
// time, the others waiting on a condition variable, woken as each line ends.
// A program that includes this header too (smdhost) has a gate of its own;
// its lines and the plug-in's still never split, since on the standard
// streams each is one write(2) under the C stream's lock.
class LineGate {
public:
    // Enters the gate, unless the output stalls for `budget` first, or
    // kLineQueueLimit passes. What is left of the budget is the line's.
    bool enter(Clock::duration budget, Clock::time_point& until) {
        const Clock::time_point start = Clock::now();
        const Clock::time_point limit = start + kLineQueueLimit;
        const OutputStall::Ticks totalAtStart = stall_.total();
        std::unique_lock<std::mutex> lock(mutex_);
        while (busy_) {
            const Clock::duration left = budget - stall_.since(start, totalAtStart);
            const Clock::time_point now = Clock::now();
            if (left <= Clock::duration::zero() || now >= limit) return false;
            // The stall grows no faster than the clock: look again when it may be spent.
            changed_.wait_until(lock, std::min(now + left, limit));
        }
        busy_ = true;
        until = Clock::now() +
                std::max(budget - stall_.since(start, totalAtStart), Clock::duration::zero());
        return true;
    }
    void leave() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            busy_ = false;
        }
        // A waiter that wakes finds the gate open and enters, even at its
        // deadline; one that gives up does so only while another holds it.
        changed_.notify_one();
    }
    OutputStall& stall() { return stall_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool busy_ = false;
    OutputStall stall_;
};

inline LineGate& lineGate() {
    static LineGate gate;
    return gate;
}

// The gate held for one line.
class GatePass {
public:
    GatePass(LineGate& gate, Clock::duration budget) : gate_(gate) {
        entered_ = gate_.enter(budget, until_);
    }
    ~GatePass() {
        if (entered_) gate_.leave();
    }
    GatePass(const GatePass&) = delete;
    GatePass& operator=(const GatePass&) = delete;

    bool entered() const { return entered_; }
    Clock::time_point until() const { return until_; }

private:
    LineGate& gate_;
    bool entered_ = false;
    Clock::time_point until_{};
};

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
        const StallScope stalled(lineGate().stall());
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
    if (ftrylockfile(file) != 0) {
        const StallScope stalled(lineGate().stall());
        do {
            if (Clock::now() >= until) return true;  // dropped
            std::this_thread::sleep_for(kLockTry);
        } while (ftrylockfile(file) != 0);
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
    using line_output_detail::GatePass;
    try {
        if (line.empty() || line.back() != '\n') line.push_back('\n');
        const GatePass pass(line_output_detail::lineGate(), kLineBudget);
        if (pass.entered()) line_output_detail::writeToStream(os, line, pass.until());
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
        using line_output_detail::GatePass;
        try {
            if (line.empty() || line.back() != '\n') line.push_back('\n');
            const GatePass pass(line_output_detail::lineGate(), kLineBudget);
            if (pass.entered() &&
                !line_output_detail::writeThroughCStream(stream, line, pass.until())) {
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
