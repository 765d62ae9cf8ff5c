// The readings of one round as the checks look them up: the members of the
// JSON object read once into a list sorted by name, each with its number and,
// once a check asks for it, its text. Every map of a round's checks is sorted
// by name, so each finds its readings in one pass beside the list, and a
// reading checked by four limit families is written out once, not four times.
//
// The list is in the object's order, which is std::string's order of the
// names (the library keeps an object's members in a map of its names, which
// compares them byte by byte and then by length); the tests hold it to that.
// It holds pointers into the object: it is read again by load(), or filled,
// for every check step, and the object is not changed in between.
//
// A reading's text is kept from round to round beside the bits of the number
// it was written from (KeptFloatText.h), so a place in the list that a round
// gives another reading, or the same reading with another value, never shows
// a stale text.
//
// A device that writes the object's numbers itself may list them in the same
// pass (fill()); the check step right after then takes that list instead of
// reading the object again (loadUnlessFilled()).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <json/value.h>

#include "KeptFloatText.h"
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
        // The number's text, once a check asks for it: text.of(number).
        lvc::KeptFloatText text;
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

    // The list filled by `fill`, which writes an object's numbers itself and
    // lists them as it goes: fill(*this) calls start() with the count of
    // members, then add() for each in the object's order, its name and value
    // as they are in the object and the number as load() reads it (the
    // value's asFloat()), and returns true; false when it could not, the list
    // then partly written. Whether it did is what the next loadUnlessFilled()
    // goes by, so the object must not change in between.
    template <typename Fill>
    bool fill(Fill&& fill) {
        filled_ = fill(*this);
        return filled_;
    }

    // load(object), unless fill() listed its members since the last call.
    void loadUnlessFilled(const Json::Value& object) {
        if (!filled_) load(object);
        filled_ = false;
    }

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

private:
    // Kept from round to round, with their texts.
    std::vector<Reading> readings_;
    std::size_t count_ = 0;
    const Json::Value* searched_ = nullptr;
    bool filled_ = false;
};

}  // namespace lvc
