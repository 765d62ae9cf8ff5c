// A kept text is what writing it anew gives, whatever it was last asked for:
// other bits of an equal number, the same bits after other words, a joined
// text after a text of one float and back.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FloatText.h"
#include "KeptFloatText.h"

namespace {

using lvc::KeptFloatText;
using lvc::TextLead;

float fromBits(std::uint32_t bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string written(TextLead lead, float value) {
    return std::string(lvc::wordsOf(lead)) + lvc::floatText(value);
}

TEST(KeptFloatText, EachTextIsWrittenFromItsBitsAndItsWords) {
    const struct {
        float value;
        TextLead lead;
    } asks[] = {
        {1.5f, TextLead::None},
        {1.5f, TextLead::None},
        {1.5f, TextLead::CurrentValue},  // the same bits after other words
        {1.5f, TextLead::AboveThreshold},
        {1.5f, TextLead::BelowThreshold},
        {0.0f, TextLead::BelowThreshold},
        {-0.0f, TextLead::BelowThreshold},  // equal numbers, other bits
        {0.0f, TextLead::BelowThreshold},
        {fromBits(0x7fc00000U), TextLead::None},  // NaN equals nothing, itself included
        {fromBits(0x7fc00000U), TextLead::None},
        {fromBits(0xffc00000U), TextLead::None},
        {fromBits(0x7f800001U), TextLead::None},
        {-HUGE_VALF, TextLead::None},
        {fromBits(1U), TextLead::None},
        {1.5f, TextLead::None},
    };
    KeptFloatText kept;
    for (const auto& ask : asks) {
        SCOPED_TRACE(written(ask.lead, ask.value));
        EXPECT_EQ(kept.of(ask.value, ask.lead), written(ask.lead, ask.value));
    }
}

// A description: "current value", the reading's text, then the side's words
// and the limit, as the threshold checks join it.
TEST(KeptFloatText, AJoinedTextFollowsBothOfItsParts) {
    const struct {
        float value;
        float limit;
        TextLead side;
        TextLead lead;
    } asks[] = {
        {55.5f, 50.0f, TextLead::AboveThreshold, TextLead::CurrentValue},
        {55.5f, 50.0f, TextLead::AboveThreshold, TextLead::CurrentValue},
        {56.0f, 50.0f, TextLead::AboveThreshold, TextLead::CurrentValue},   // the value
        {56.0f, 52.25f, TextLead::AboveThreshold, TextLead::CurrentValue},  // the limit
        {56.0f, 52.25f, TextLead::BelowThreshold, TextLead::CurrentValue},  // the side
        {56.0f, 52.25f, TextLead::BelowThreshold, TextLead::None},          // the lead
        {-0.0f, 52.25f, TextLead::BelowThreshold, TextLead::CurrentValue},
        {0.0f, 52.25f, TextLead::BelowThreshold, TextLead::CurrentValue},
        {0.0f, -0.0f, TextLead::BelowThreshold, TextLead::CurrentValue},
        {0.0f, 0.0f, TextLead::BelowThreshold, TextLead::CurrentValue},
        // The parts' places swapped: each part's bits are its own.
        {52.25f, 56.0f, TextLead::BelowThreshold, TextLead::CurrentValue},
        {56.0f, 52.25f, TextLead::BelowThreshold, TextLead::CurrentValue},
    };
    KeptFloatText value;
    KeptFloatText limit;
    KeptFloatText description;
    for (const auto& ask : asks) {
        const std::string expected = written(ask.lead, ask.value) + written(ask.side, ask.limit);
        SCOPED_TRACE(expected);
        value.of(ask.value);
        limit.of(ask.limit, ask.side);
        EXPECT_EQ(description.joined(ask.lead, value, limit), expected);
    }
}

// One kept text asked in turn for a joined text and for one float's: the
// two never stand in for each other, even from the same bits.
TEST(KeptFloatText, AJoinedTextAndAOneFloatTextAreToldApart) {
    KeptFloatText first;
    KeptFloatText second;
    first.of(2.0f);
    second.of(2.0f);
    KeptFloatText kept;
    const std::string joined = lvc::floatText(2.0f) + lvc::floatText(2.0f);
    EXPECT_EQ(kept.joined(TextLead::None, first, second), joined);
    EXPECT_EQ(kept.of(2.0f), lvc::floatText(2.0f));
    EXPECT_EQ(kept.joined(TextLead::None, first, second), joined);
    EXPECT_EQ(kept.of(2.0f), lvc::floatText(2.0f));
}

}  // namespace
