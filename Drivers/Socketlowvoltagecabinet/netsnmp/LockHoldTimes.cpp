/*
 * Sorts each lock hold into tallies for its kind and works out means and quantiles from them when
 * asked. recordLockHold adds to plain counters and to two histograms with relaxed atomics, so
 * threads can record at once without a lock of their own. figuresOf pools the buckets of one or
 * more kinds, so combined quantiles come from the joint counts and not from averaged quantiles.
 * All counts sit in one function-local Counts object, whose destructor writes the closing lines.
 * Figures taken while holds are being recorded may lag one another slightly.
 */
#include "LockHoldTimes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>

namespace lvc {
namespace {

// 50 ns steps up to 500 µs, where a hold of net-snmp's message work lies,
// then 10 µs steps up to 100 ms for the waits behind other threads; one
// bucket for anything longer.
constexpr std::uint64_t kFineNanos = 50;
constexpr std::uint64_t kCoarseNanos = 10000;
constexpr std::size_t kFineBuckets = 10000;
constexpr std::size_t kCoarseBuckets = 10000;
// A histogram is 20001 counters of 8 bytes, about 160 kB, and each kind has two, so these belong
// in static storage and not on a stack.
constexpr std::size_t kBuckets = kFineBuckets + kCoarseBuckets + 1;
constexpr std::uint64_t kFineEnd = kFineNanos * kFineBuckets;
static_assert(kFineEnd % kCoarseNanos == 0, "the coarse steps start on one of theirs");

// A value on an edge belongs to the bucket above it: 49 ns is bucket 0, 50 ns bucket 1, 500000 ns
// bucket 10000, the first coarse one. From 100.5 ms up, the clamp gives bucket 20000, the last
// index of the array.
std::size_t bucketOf(std::uint64_t nanos) {
    if (nanos < kFineEnd) return static_cast<std::size_t>(nanos / kFineNanos);
    const std::uint64_t coarse = (nanos - kFineEnd) / kCoarseNanos;
    return kFineBuckets + static_cast<std::size_t>(std::min<std::uint64_t>(coarse, kCoarseBuckets));
}

// The bucket's upper edge; the last one's lower edge.
double upperEdgeMicros(std::size_t bucket) {
    // Bucket 0 gives 0.05 µs and bucket 10000 gives 510 µs. The clamp makes buckets 19999 and
    // 20000 both give 100500 µs, since the last one has no upper edge.
    const std::uint64_t nanos =
        bucket < kFineBuckets
            ? (bucket + 1) * kFineNanos
            : kFineEnd +
                  std::min<std::uint64_t>(bucket - kFineBuckets + 1, kCoarseBuckets) * kCoarseNanos;
    return static_cast<double>(nanos) / 1000.0;
}

struct Histogram {
    std::array<std::atomic<std::uint64_t>, kBuckets> counts{};

    void add(std::uint64_t nanos) {
        counts[bucketOf(nanos)].fetch_add(1, std::memory_order_relaxed);
    }
    std::uint64_t at(std::size_t bucket) const {
        return counts[bucket].load(std::memory_order_relaxed);
    }
};

// Of the figures in `histograms` together, the one of rank `share`.
template <std::size_t N>
double quantileMicros(const std::array<const Histogram*, N>& histograms, std::uint64_t total,
                      double share) {
    if (total == 0) return 0;
    // Ranks count from 1 and round down: for 4 holds the median is rank 2, the lower middle one,
    // and for 100 holds the 99th percentile is rank 99.
    const auto rank = static_cast<std::uint64_t>(share * static_cast<double>(total - 1)) + 1;
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < kBuckets; ++i) {
        for (const Histogram* h : histograms) seen += h->at(i);
        if (seen >= rank) return upperEdgeMicros(i);
    }
    // Reached when the buckets add up to less than `total`, as they can while another thread has
    // counted a hold but not yet its bucket.
    return upperEdgeMicros(kBuckets - 1);
}

struct KindCounts {
    std::atomic<std::uint64_t> holds{0};
    std::atomic<std::uint64_t> contended{0};
    std::atomic<std::uint64_t> longestNanos{0};
    std::atomic<std::uint64_t> heldNanos{0};
    Histogram held;
    Histogram waited;
};

std::uint64_t nanosBetween(std::chrono::steady_clock::time_point from,
                           std::chrono::steady_clock::time_point to) {
    // A reversed pair counts as 0; cast to unsigned, a negative difference would become a huge
    // time.
    const auto n = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
    return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

constexpr std::array<LockHoldKind, 3> kMessageKinds = {LockHoldKind::Send, LockHoldKind::Read,
                                                       LockHoldKind::TimeOut};

const char* kindName(LockHoldKind kind) {
    switch (kind) {
    case LockHoldKind::Send:
        return "SNMPv3 send";
    case LockHoldKind::Read:
        return "SNMPv3 read";
    case LockHoldKind::TimeOut:
        return "SNMPv3 time-out";
    case LockHoldKind::Other:
        break;
    }
    return "other";
}

template <std::size_t N>
LockHoldFigures figuresOf(const std::array<const KindCounts*, N>& kinds) {
    LockHoldFigures f;
    std::array<const Histogram*, N> held{};
    std::array<const Histogram*, N> waited{};
    std::uint64_t longest = 0;
    std::uint64_t heldNanos = 0;
    for (std::size_t i = 0; i < N; ++i) {
        heldNanos += kinds[i]->heldNanos.load(std::memory_order_relaxed);
        f.holds += kinds[i]->holds.load(std::memory_order_relaxed);
        f.contended += kinds[i]->contended.load(std::memory_order_relaxed);
        longest = std::max(longest, kinds[i]->longestNanos.load(std::memory_order_relaxed));
        held[i] = &kinds[i]->held;
        waited[i] = &kinds[i]->waited;
    }
    // The mean comes from the exact nanosecond sum, the quantiles from bucket edges, so a single
    // hold of 120 ns has mean and longest 0.12 µs but median 0.15 µs.
    if (f.holds != 0)
        f.holdMeanMicros = static_cast<double>(heldNanos) / static_cast<double>(f.holds) / 1000.0;
    f.holdMedianMicros = quantileMicros(held, f.holds, 0.5);
    f.holdP99Micros = quantileMicros(held, f.holds, 0.99);
    f.holdMaxMicros = static_cast<double>(longest) / 1000.0;
    f.waitMedianMicros = quantileMicros(waited, f.holds, 0.5);
    f.waitP99Micros = quantileMicros(waited, f.holds, 0.99);
    return f;
}

void writeFigures(const char* what, const LockHoldFigures& f) {
    if (f.holds == 0) return;
    std::fprintf(stderr,
                 "lowvoltagecabinet: lock hold times (%s): %llu holds, %llu waited; held mean "
                 "%.2f us, median %.2f us, 99th percentile %.2f us, longest %.2f us; waited median "
                 "%.2f us, 99th percentile %.2f us\n",
                 what, static_cast<unsigned long long>(f.holds),
                 static_cast<unsigned long long>(f.contended), f.holdMeanMicros, f.holdMedianMicros,
                 f.holdP99Micros, f.holdMaxMicros, f.waitMedianMicros, f.waitP99Micros);
}

// Writes the figures when the library goes: nothing holds the lock then.
struct Counts {
    // Indexed by the value of LockHoldKind, so the size must cover each enumerator; a further
    // message kind also has to join kMessageKinds and messageHoldFigures.
    std::array<KindCounts, 4> kinds;

    KindCounts& of(LockHoldKind kind) { return kinds[static_cast<std::size_t>(kind)]; }

    // The calls below come back to this object through counts(), which works because its members
    // outlive the destructor's body.
    ~Counts() {
        writeFigures("SNMPv3 message", messageHoldFigures());
        for (const LockHoldKind kind : kMessageKinds)
            writeFigures(kindName(kind), lockHoldFigures(kind));
        writeFigures(kindName(LockHoldKind::Other), lockHoldFigures(LockHoldKind::Other));
    }
};

Counts& counts() {
    // Built by the first call, which C++ makes safe between threads; if nothing is ever recorded
    // or asked for, no object exists and nothing is written at the end.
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
    k.heldNanos.fetch_add(held, std::memory_order_relaxed);
    // Taking a free lock also measures a little above zero, so 999 ns does not count as a wait and
    // 1000 ns does.
    if (waited >= 1000) k.contended.fetch_add(1, std::memory_order_relaxed);
    std::uint64_t longest = k.longestNanos.load(std::memory_order_relaxed);
    // Ends once `longest` is at least `held`: each failure reads a larger one.
    while (held > longest &&
           !k.longestNanos.compare_exchange_weak(longest, held, std::memory_order_relaxed)) {}
    k.held.add(held);
    k.waited.add(waited);
}

LockHoldFigures lockHoldFigures(LockHoldKind kind) {
    return figuresOf(std::array<const KindCounts*, 1>{&counts().of(kind)});
}

LockHoldFigures messageHoldFigures() {
    Counts& all = counts();
    return figuresOf(std::array<const KindCounts*, 3>{
        &all.of(LockHoldKind::Send), &all.of(LockHoldKind::Read), &all.of(LockHoldKind::TimeOut)});
}

}  // namespace lvc
