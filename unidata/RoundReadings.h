// The readings of one round as the checks look them up: the members of the
// JSON object read once into a list sorted by name, each with its number and,
// once a check asks for it, its text. Every map of a round's checks is sorted
// by name, so each finds its readings in one pass beside the list, and a
// reading checked by four limit families is written out once, not four times.
//
// The list is in the object's order, which is std::string's order of the
// names (the library keeps an object's members in a map of its names, which
// compares them byte by byte and then by length); the tests hold it to that.
// It holds pointers into the object: it is read again by load() at the start
// of every check step, and the object is not changed in between.
//
// A reading's texts are kept from round to round beside the bits of the
// number they were written from, and written again only when the bits
// differ: a text depends on nothing but those bits (and its lead), so a slot
// that a round gives another reading, or the same reading with another
// value, never shows a stale text. Readings mostly keep their values from one
// round to the next, and writing a number is most of what a check costs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <json/value.h>

#include "FloatText.h"
#include "SameText.h"

namespace lvc {

class RoundReadings {
public:
    struct Reading {
        std::string_view name;
        const Json::Value* value = nullptr;
        bool null = false;
        bool numeric = false;
        float number = 0.0f;  // the value as a float, when it is numeric
        // appendFloatText of the number whose bits are textBits, once asked.
        bool texted = false;
        std::uint32_t textBits = 0;
        std::string text;
        // `ledBy` and then appendFloatText of the number whose bits are ledBits.
        const char* ledBy = nullptr;  // compared by address: the leads are constants
        std::uint32_t ledBits = 0;
        std::string ledText;
    };

    void load(const Json::Value& object) {
        count_ = 0;
        searched_ = nullptr;
        if (!object.isObject()) {
            // A null object has no members. Anything else that is no object
            // is searched, as it always was, and its search refuses it.
            if (!object.isNull()) searched_ = &object;
            return;
        }
        const std::size_t n = object.size();
        if (readings_.size() < n) readings_.resize(n);
        // Counted rather than compared with end(): each comparison of two
        // iterators is a call into the JSON library.
        auto it = object.begin();
        for (std::size_t i = 0; i < n; ++i, ++it) {
            const char* nameEnd = nullptr;
            const char* begin = it.memberName(&nameEnd);
            Reading& r = readings_[i];
            r.name = std::string_view(begin, static_cast<std::size_t>(nameEnd - begin));
            r.value = &*it;
            const Json::ValueType type = r.value->type();
            r.null = type == Json::nullValue;
            r.numeric =
                type == Json::intValue || type == Json::uintValue || type == Json::realValue;
            r.number = r.numeric ? r.value->asFloat() : 0.0f;
        }
        count_ = n;
    }

    // The list as load() makes it, from a caller that writes an object's
    // numbers itself: start() with the count of members, then add() each in
    // the object's order, its name and value as they are in the object, and
    // the number as load() reads it (the value's asFloat()).
    void start(std::size_t n) {
        count_ = 0;
        searched_ = nullptr;
        if (readings_.size() < n) readings_.resize(n);
    }
    void add(std::string_view name, const Json::Value& value, float number) {
        Reading& r = readings_[count_++];
        r.name = name;
        r.value = &value;
        r.null = false;
        r.numeric = true;
        r.number = number;
    }

    // The text of a reading's number.
    static const std::string& textOf(Reading& r) {
        const std::uint32_t bits = bitsOf(r.number);
        if (!r.texted || r.textBits != bits) {
            r.text.clear();
            appendFloatText(r.text, r.number);
            r.textBits = bits;
            r.texted = true;
        }
        return r.text;
    }

    // `lead` followed by the reading's text.
    static const std::string& ledTextOf(Reading& r, const char* lead) {
        const std::uint32_t bits = bitsOf(r.number);
        if (r.ledBy != lead || r.ledBits != bits) {
            r.ledText.assign(lead);
            r.ledText += textOf(r);
            r.ledBy = lead;
            r.ledBits = bits;
        }
        return r.ledText;
    }

    // Finds readings for names asked in ascending order in one pass; a name
    // asked out of order (or again) is looked up by halving.
    class Cursor {
    public:
        explicit Cursor(RoundReadings& readings) : readings_(readings) {}

        // The reading named `name`, or nullptr when there is none. A map
        // asks for the readings mostly in the list's own order, one after
        // the other: that case is tried first, inline.
        Reading* find(const std::string& name) {
            if (next_ != end_ && lvc::sameText(next_->name, name)) return next_++;
            return findFurther(name);
        }

    private:
        Reading* findFurther(const std::string& name) {
            if (readings_.searched_ != nullptr) return searchedReading(name);
            const std::string_view asked(name);
            Reading* const begin = readings_.readings_.data();
            Reading* const end = begin + readings_.count_;
            Reading* at = next_;
            for (; at != end; ++at) {
                const int order = at->name.compare(asked);
                if (order == 0) {
                    next_ = at + 1;
                    return at;
                }
                if (order > 0) break;
            }
            // Past readings before the name, it comes after all that were
            // passed before: there is none. Otherwise the name may have been
            // asked out of order or again, and is looked for among those.
            if (at != next_ || next_ == begin) {
                next_ = at;
                return nullptr;
            }
            Reading* const found =
                std::lower_bound(begin, next_, asked,
                                 [](const Reading& r, std::string_view n) { return r.name < n; });
            if (found == next_ || found->name != asked) return nullptr;
            return found;
        }

        // What the search of a value that is no object gives; it throws.
        Reading* searchedReading(const std::string& name) {
            const Json::Value* v =
                readings_.searched_->find(name.data(), name.data() + name.size());
            if (v == nullptr) return nullptr;
            scratch_.name = name;
            scratch_.value = v;
            scratch_.null = v->isNull();
            scratch_.numeric = v->isNumeric();
            scratch_.number = scratch_.numeric ? v->asFloat() : 0.0f;
            return &scratch_;
        }

        RoundReadings& readings_;
        Reading* next_ = readings_.readings_.data();
        Reading* const end_ = next_ + readings_.count_;
        Reading scratch_;
    };

    // The bits a reading's texts are written from.
    static std::uint32_t bitsOf(float number) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &number, sizeof bits);
        return bits;
    }

private:
    // Kept from round to round, with their texts.
    std::vector<Reading> readings_;
    std::size_t count_ = 0;
    const Json::Value* searched_ = nullptr;
};

}  // namespace lvc
