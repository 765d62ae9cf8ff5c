// When a threshold alarm is raised and when it clears again.
#pragma once

#include <cstddef>

namespace lvc {

namespace hysteresis {

enum class Bound { Threshold, Recover };
enum class Compare { AtLeast, AtMost };

// The alarm state flips when the value compares as given with the bound;
// otherwise it is kept. Every comparison with NaN is false, so a value that is
// not a number keeps whatever state the alarm had.
struct Rule {
    bool upper;         // upper-limit map: the alarm is a value above its limit
    bool activeBefore;  // state the rule applies to
    Bound bound;        // compared against the limit or the recover value
    Compare flipWhen;
};

constexpr Rule kRules[] = {
    {true, false, Bound::Threshold, Compare::AtLeast},  // reaching the limit raises
    {true, true, Bound::Recover, Compare::AtMost},      // back at or below recover clears
    {false, false, Bound::Threshold, Compare::AtMost},  // reaching the limit raises
    {false, true, Bound::Recover, Compare::AtLeast},    // back at or above recover clears
};

constexpr std::size_t ruleCount(bool upper, bool activeBefore) {
    std::size_t n = 0;
    for (const Rule& r : kRules) {
        if (r.upper == upper && r.activeBefore == activeBefore) ++n;
    }
    return n;
}
static_assert(ruleCount(true, false) == 1 && ruleCount(true, true) == 1 &&
                  ruleCount(false, false) == 1 && ruleCount(false, true) == 1,
              "exactly one rule for every kind of map and alarm state");
static_assert(sizeof(kRules) / sizeof(kRules[0]) == 4, "no rule beyond the four states");

// The table is in the order of its two keys, upper first, so that a rule is
// found by its place: the checks look one up for every limit of every round.
constexpr std::size_t placeOf(bool upper, bool activeBefore) {
    return (upper ? 0U : 2U) + (activeBefore ? 1U : 0U);
}

constexpr bool inPlace() {
    for (std::size_t i = 0; i < sizeof(kRules) / sizeof(kRules[0]); ++i) {
        if (placeOf(kRules[i].upper, kRules[i].activeBefore) != i) return false;
    }
    return true;
}
static_assert(inPlace(), "every rule at the place of its keys");

constexpr const Rule& ruleFor(bool upper, bool activeBefore) {
    return kRules[placeOf(upper, activeBefore)];
}

// The alarm state after one value, in single precision throughout.
constexpr bool nextActive(bool upper, bool activeBefore, float value, float threshold,
                          float recover) {
    const Rule& rule = ruleFor(upper, activeBefore);
    const float bound = rule.bound == Bound::Threshold ? threshold : recover;
    const bool flips = rule.flipWhen == Compare::AtLeast ? value >= bound : value <= bound;
    return flips ? !activeBefore : activeBefore;
}

static_assert(nextActive(true, false, 50.0f, 50.0f, 45.0f), "equality raises an upper alarm");
static_assert(!nextActive(true, true, 45.0f, 50.0f, 45.0f), "equality clears an upper alarm");
static_assert(nextActive(false, false, 10.0f, 10.0f, 12.0f), "equality raises a lower alarm");
static_assert(!nextActive(false, true, 12.0f, 10.0f, 12.0f), "equality clears a lower alarm");

}  // namespace hysteresis

}  // namespace lvc
