// A float's text kept from round to round beside the bits it was written
// from: the checks hand the host a text for every reading and limit of every
// round, readings mostly keep their values from one round to the next, and
// writing a number is most of what a check costs. A text depends on nothing
// but those bits and the words before it, so a kept text asked for another
// float, or for the same float after other words, is written again and is
// never stale, whichever reading or limit asked for it last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "FloatText.h"

namespace lvc {

// The bits of a float or a double, which its text is written from: two
// numbers that compare equal (0.0 and -0.0) may have different texts, and a
// NaN equals nothing.
template <typename Number>
auto bitsOf(Number number) {
    static_assert(std::is_floating_point<Number>::value, "the bits of a float or a double");
    using Bits =
        std::conditional_t<sizeof(Number) == sizeof(std::uint32_t), std::uint32_t, std::uint64_t>;
    static_assert(sizeof(Bits) == sizeof(Number), "a float of 32 bits or a double of 64");
    Bits bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    return bits;
}

// The words a kept text may begin with. Named, so that a key holds what the
// words are rather than where a constant lies.
enum class TextLead : std::uint8_t { None, CurrentValue, AboveThreshold, BelowThreshold };

// The host's wording, UTF-8: "current value", "above threshold:", "below threshold:".
constexpr std::string_view kLeadWords[] = {"", "当前值", "高于阈值:", "低于阈值:"};
static_assert(sizeof(kLeadWords) / sizeof(kLeadWords[0]) ==
                  static_cast<std::size_t>(TextLead::BelowThreshold) + 1,
              "words for every lead");

constexpr std::string_view wordsOf(TextLead lead) {
    return kLeadWords[static_cast<std::size_t>(lead)];
}

class KeptFloatText {
public:
    // wordsOf(lead), then appendFloatText of `value`.
    const std::string& of(float value, TextLead lead = TextLead::None) {
        const Part part{lead, bitsOf(value)};
        if (!written_ || joined_ || first_ != part) {
            text_.clear();
            if (lead != TextLead::None) text_.append(wordsOf(lead));
            appendFloatText(text_, value);
            keep(TextLead::None, part, Part{}, false);
        }
        return text_;
    }

    // wordsOf(lead), then the texts that `first` and `second` (two others)
    // hold, each written by of() before: joined again only when one of them
    // was written from other bits or words since.
    const std::string& joined(TextLead lead, const KeptFloatText& first,
                              const KeptFloatText& second) {
        if (!written_ || !joined_ || lead_ != lead || first_ != first.first_ ||
            second_ != second.first_) {
            assignJoined(wordsOf(lead), first.text_, second.text_);
            keep(lead, first.first_, second.first_, true);
        }
        return text_;
    }

private:
    // One float's text after its lead's words.
    struct Part {
        TextLead lead = TextLead::None;
        std::uint32_t bits = 0;
        bool operator!=(const Part& other) const {
            return lead != other.lead || bits != other.bits;
        }
    };

    // In place, with one length change rather than an append per part: a
    // description is written again whenever its reading's value moves.
    void assignJoined(std::string_view words, const std::string& first, const std::string& second) {
        text_.resize(words.size() + first.size() + second.size());
        char* out = &text_[0];
        for (const std::string_view part :
             {words, std::string_view(first), std::string_view(second)}) {
            std::memcpy(out, part.data(), part.size());
            out += part.size();
        }
    }

    void keep(TextLead lead, Part first, Part second, bool joined) {
        lead_ = lead;
        first_ = first;
        second_ = second;
        joined_ = joined;
        written_ = true;
    }

    // What text_ was written from: one part, or the lead and two parts joined.
    bool written_ = false;
    bool joined_ = false;
    TextLead lead_ = TextLead::None;
    Part first_;
    Part second_;
    std::string text_;
};

}  // namespace lvc
