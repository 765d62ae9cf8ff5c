/*
 * Decides how long a silent agent is left alone between walks. A walk takes the generation and the
 * current wait from begin() and hands them back to walked(), the one method that starts or
 * lengthens a wait; waitLeft() and callMayWalk() measure that wait from the last counted walk's
 * `from`. One mutex guards all of this state. restart() raises the generation, so the result of a
 * walk begun before it is dropped.
 */
#include "UnreachableBackoff.h"

#include <algorithm>
#include <limits>

#include "LineOutput.h"

namespace lvc {
namespace {

// A host that calls again at once still gets a wait that doubles.
constexpr std::chrono::milliseconds kShortestCadence{1};

const char* secondsWord(long long n) { return n == 1 ? " second" : " seconds"; }

}  // namespace

void UnreachableBackoff::restart(std::chrono::seconds limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
    limit_ = limit;
    unanswered_ = 0;
    wait_ = Clock::duration::zero();
    lastFrom_.reset();
    lastCall_.reset();
}

UnreachableBackoff::Clock::duration UnreachableBackoff::waitLeft(Clock::time_point now) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (wait_ == Clock::duration::zero() || !lastFrom_) return Clock::duration::zero();
    return std::max(Clock::duration::zero(), *lastFrom_ + wait_ - now);
}

bool UnreachableBackoff::callMayWalk(Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Clock::duration sinceLastCall = lastCall_ ? now - *lastCall_ : Clock::duration::zero();
    lastCall_ = now;
    if (wait_ == Clock::duration::zero() || !lastFrom_) return true;
    // With a wait of 40 s and calls 10 s apart, both bounds give 5 s: a call 36 s after lastFrom_
    // walks, one at 34 s does not. The first call after a restart has no earlier one and gets no
    // allowance.
    const Clock::duration early = std::min(sinceLastCall / 2, wait_ / 8);
    return now >= *lastFrom_ + wait_ - early;
}

UnreachableBackoff::WalkStart UnreachableBackoff::begin() const {
    std::lock_guard<std::mutex> lock(mutex_);
    WalkStart start{generation_, std::nullopt};
    if (wait_ != Clock::duration::zero())
        start.wait = std::chrono::duration_cast<std::chrono::milliseconds>(wait_);
    return start;
}

void UnreachableBackoff::walked(const WalkStart& start, const std::string& peer, bool unanswered,
                                Clock::time_point from, std::optional<Clock::duration> cadence) {
    // The line goes out after the mutex is released: an InitSetting or a
    // host's call that asks for the wait never waits behind a line.
    enum class Line { None, AnswersAgain, NotAnswered };
    Line line = Line::None;
    int count = 0;
    long long limitSeconds = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (start.generation != generation_) return;
        const Clock::duration observed =
            cadence ? *cadence : (lastFrom_ ? from - *lastFrom_ : Clock::duration::zero());
        // Set only after `observed` has read the old value, and before the early return, so the
        // start of the wait is kept for answered walks too.
        lastFrom_ = from;
        if (limit_ == Clock::duration::zero()) return;
        if (!unanswered) {
            if (wait_ != Clock::duration::zero()) {
                line = Line::AnswersAgain;
                count = unanswered_;
            }
            unanswered_ = 0;
            wait_ = Clock::duration::zero();
        } else {
            // Stops at the largest int, since counting past it would be signed overflow.
            if (unanswered_ < std::numeric_limits<int>::max()) ++unanswered_;
            if (wait_ != Clock::duration::zero()) {
                wait_ = std::min(wait_ * 2, limit_);
            } else if (unanswered_ >= kUnansweredWalksBeforeBackoff) {
                // With a cadence of 10 s and a limit of 300 s the third unanswered walk sets 20 s,
                // and later ones 40, 80, 160 and then 300 s. Only this branch sets the line, so
                // the doublings after it are silent.
                wait_ = std::min(std::max<Clock::duration>(observed, kShortestCadence) * 2, limit_);
                line = Line::NotAnswered;
                count = unanswered_;
                limitSeconds = std::chrono::duration_cast<std::chrono::seconds>(limit_).count();
            }
        }
    }
    if (line == Line::AnswersAgain) {
        errorLine("lowvoltagecabinet: ", peer, " answers again after ", count,
                  " walks without an answer");
    } else if (line == Line::NotAnswered) {
        errorLine("lowvoltagecabinet: ", peer, " has not answered ", count,
                  " walks; walking it at most every ", limitSeconds, secondsWord(limitSeconds));
    }
}

}  // namespace lvc
