// The members of a JSON object found by name, for names asked in ascending
// order: one pass over the object beside the caller's sorted map, instead of a
// search of the object by text per name. The threshold maps are sorted by
// name, and their look-ups were a third of a round's checks.
//
// The object's members come in the order of std::string's comparison (bytes,
// then length); the cursor checks that as it goes, and any other order, an
// object that is not one, or a name asked out of order, is searched for.
#pragma once

#include <string>
#include <string_view>

#include <json/value.h>

class SortedMemberCursor {
public:
    explicit SortedMemberCursor(const Json::Value& object)
        : object_(object),
          next_(object.begin()),
          end_(object.end()),
          searching_(!object.isObject()) {}

    // The member named `name`, or nullptr when there is none.
    const Json::Value* find(const std::string& name) {
        const std::string_view asked(name);
        if (!searching_ && asked < last_) searching_ = true;
        if (searching_) return object_.find(name.data(), name.data() + name.size());
        last_ = asked;
        for (; next_ != end_; ++next_) {
            const char* nameEnd = nullptr;
            const char* begin = next_.memberName(&nameEnd);
            const std::string_view member(begin, static_cast<std::size_t>(nameEnd - begin));
            const int order = member.compare(asked);
            if (order > 0) return nullptr;
            // Names are unique: each member passed must come after the last.
            if (member <= previous_ && next_ != object_.begin()) {
                searching_ = true;
                return object_.find(name.data(), name.data() + name.size());
            }
            previous_ = member;
            if (order == 0) {
                const Json::Value* found = &*next_;
                ++next_;
                return found;
            }
        }
        return nullptr;
    }

private:
    const Json::Value& object_;
    Json::Value::const_iterator next_;
    Json::Value::const_iterator end_;
    // The last name asked and the last member passed; both point into
    // storage that outlives the cursor (the caller's map, the object).
    std::string_view last_;
    std::string_view previous_;
    bool searching_;
};
