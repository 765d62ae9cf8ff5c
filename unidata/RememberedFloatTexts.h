// Texts of numbers that stay the same from round to round, such as a map's
// limits, each kept beside the bits of the number it was written from: a
// slot whose number changed is written again, so a text is never stale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FloatText.h"

namespace lvc {

class RememberedFloatTexts {
public:
    // `lead` followed by appendFloatText of `value`, from slot `slot`'s last
    // text when it was written with the same lead from the same bits.
    const std::string& text(std::size_t slot, const char* lead, float value) {
        if (slot >= slots_.size()) slots_.resize(slot + 1);
        Slot& s = slots_[slot];
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        if (!s.written || s.bits != bits || s.lead != lead) {
            s.text.assign(lead);
            appendFloatText(s.text, value);
            s.bits = bits;
            s.lead = lead;
            s.written = true;
            s.joinedWritten = false;
        }
        return s.text;
    }

    // `prefix` followed by text(slot, lead, value), from slot `slot`'s last
    // such text when its own text stayed and it was joined to a prefix of the
    // same key: the caller's prefixes are texts written from the key's bits
    // (a reading's value with the same lead each time), so that equal keys
    // mean equal prefixes.
    const std::string& joined(std::size_t slot, const std::string& prefix, std::uint32_t prefixKey,
                              const char* lead, float value) {
        const std::string& own = text(slot, lead, value);
        Slot& s = slots_[slot];
        if (!s.joinedWritten || s.joinedKey != prefixKey) {
            s.joined.assign(prefix);
            s.joined += own;
            s.joinedKey = prefixKey;
            s.joinedWritten = true;
        }
        return s.joined;
    }

private:
    struct Slot {
        bool written = false;
        std::uint32_t bits = 0;
        const char* lead = nullptr;  // compared by address: the leads are constants
        std::string text;
        bool joinedWritten = false;
        std::uint32_t joinedKey = 0;
        std::string joined;
    };
    std::vector<Slot> slots_;
};

}  // namespace lvc
