/*
 * Collects how long a lock was held and waited for, separately for each kind of hold, and prints a
 * summary to standard error at the end. recordLockHold turns the three instants of one hold into
 * two durations and adds them to histograms of fixed size; lockHoldFigures reads medians and
 * percentiles back out of these. The counters are relaxed atomics, so threads record without a
 * further lock, but figures read meanwhile may stem from slightly different moments.
 */
#include "LockHoldTimes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>

namespace lvc {
namespace {

// Buckets of 50 ns up to 500 µs, and one for anything longer: a hold of
// net-snmp's message work takes microseconds, a wait may take much longer.
constexpr std::uint64_t kBucketNanos = 50;
constexpr std::size_t kBuckets = 10000;

struct Histogram {
    std::array<std::atomic<std::uint64_t>, kBuckets + 1> counts{};

    void add(std::uint64_t nanos) {
        // 120 ns falls into bucket 2, which covers 100 to 149 ns; 500000 ns gives 10000 and so
        // lands in the extra last slot.
        const std::uint64_t bucket = nanos / kBucketNanos;
        counts[bucket < kBuckets ? bucket : kBuckets].fetch_add(1, std::memory_order_relaxed);
    }
    // The upper edge of the bucket that holds the `share`-th figure, in µs;
    // the longest bucket reads as its lower edge.
    double quantileMicros(std::uint64_t total, double share) const {
        if (total == 0) return 0;
        // Ranks count from 1: for 100 holds and a share of 0.99, 0.99 * 99 = 98.01 is cut to 98
        // and gives rank 99. With 4 holds the median is rank 2, the lower of the middle two.
        const auto rank = static_cast<std::uint64_t>(share * static_cast<double>(total - 1)) + 1;
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i <= kBuckets; ++i) {
            seen += counts[i].load(std::memory_order_relaxed);
            // Bucket 2 reads as 3 * 50 ns = 0.15 µs; the min keeps the last slot at 500 µs.
            if (seen >= rank)
                return static_cast<double>(std::min(i + 1, kBuckets) * kBucketNanos) / 1000.0;
        }
        // Reached when the buckets hold fewer entries than `total` says, as can happen while
        // another thread has raised the hold count but not yet its bucket.
        return static_cast<double>(kBuckets * kBucketNanos) / 1000.0;
    }
};

// Each hold adds one entry to both histograms, so `holds` serves as the total for either.
struct KindCounts {
    std::atomic<std::uint64_t> holds{0};
    std::atomic<std::uint64_t> contended{0};
    std::atomic<std::uint64_t> longestNanos{0};
    Histogram held;
    Histogram waited;
};

std::uint64_t nanosBetween(std::chrono::steady_clock::time_point from,
                           std::chrono::steady_clock::time_point to) {
    const auto n = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
    // A negative difference would turn into a huge unsigned number, so it counts as 0.
    return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

const char* kindName(LockHoldKind kind) {
    return kind == LockHoldKind::Message ? "SNMPv3 message" : "other";
}

// Writes the figures when the library goes: nothing holds the lock then.
struct Counts {
    std::array<KindCounts, 2> kinds;

    KindCounts& of(LockHoldKind kind) { return kinds[kind == LockHoldKind::Message ? 0 : 1]; }

    // The members outlive this body, so lockHoldFigures can still read them through counts().
    ~Counts() {
        for (const LockHoldKind kind : {LockHoldKind::Message, LockHoldKind::Other}) {
            const LockHoldFigures f = lockHoldFigures(kind);
            if (f.holds == 0) continue;
            std::fprintf(stderr,
                         "lowvoltagecabinet: lock hold times (%s): %llu holds, %llu waited; held "
                         "median %.2f us, 99th percentile %.2f us, longest %.2f us; waited median "
                         "%.2f us, 99th percentile %.2f us\n",
                         kindName(kind), static_cast<unsigned long long>(f.holds),
                         static_cast<unsigned long long>(f.contended), f.holdMedianMicros,
                         f.holdP99Micros, f.holdMaxMicros, f.waitMedianMicros, f.waitP99Micros);
        }
    }
};

// Made at the first use, which C++ guards against racing threads.
Counts& counts() {
    static Counts all;
    return all;
}

}  // namespace

void recordLockHold(LockHoldKind kind, std::chrono::steady_clock::time_point asked,
                    std::chrono::steady_clock::time_point taken,
                    std::chrono::steady_clock::time_point released) {
    KindCounts& k = counts().of(kind);
    const std::uint64_t held = nanosBetween(taken, released);
    const std::uint64_t waited = nanosBetween(asked, taken);
    k.holds.fetch_add(1, std::memory_order_relaxed);
    // Even a free lock takes a moment between the two clock readings, so only waits from 1 µs up
    // count as contended; shorter ones still enter the histogram.
    if (waited >= 1000) k.contended.fetch_add(1, std::memory_order_relaxed);
    std::uint64_t longest = k.longestNanos.load(std::memory_order_relaxed);
    // Ends once `longest` is at least `held`: each failure reads a larger one.
    while (held > longest &&
           !k.longestNanos.compare_exchange_weak(longest, held, std::memory_order_relaxed)) {}
    k.held.add(held);
    k.waited.add(waited);
}

LockHoldFigures lockHoldFigures(LockHoldKind kind) {
    KindCounts& k = counts().of(kind);
    LockHoldFigures f;
    f.holds = k.holds.load(std::memory_order_relaxed);
    f.contended = k.contended.load(std::memory_order_relaxed);
    f.holdMedianMicros = k.held.quantileMicros(f.holds, 0.5);
    f.holdP99Micros = k.held.quantileMicros(f.holds, 0.99);
    f.holdMaxMicros = static_cast<double>(k.longestNanos.load(std::memory_order_relaxed)) / 1000.0;
    // The waiting quantiles cover uncontended holds too, so a median near zero can go with a long
    // 99th percentile.
    f.waitMedianMicros = k.waited.quantileMicros(f.holds, 0.5);
    f.waitP99Micros = k.waited.quantileMicros(f.holds, 0.99);
    return f;
}

}  // namespace lvc
