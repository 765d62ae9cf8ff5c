// The threshold checks find readings in one pass: each name asked in order
// finds what a search of the object by text finds, whatever is asked.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "SortedMemberCursor.h"

namespace {

Json::Value readings() {
    Json::Value object(Json::objectValue);
    // Prefixes, lengths and bytes above 0x7f, as std::string orders them.
    for (const char* name :
         {"a", "ab", "abc", "b", "tab1_col38", "tab1_col39", "tab10", "\xc3\xa9"})
        object[name] = static_cast<double>(std::string(name).size());
    return object;
}

void expectSameAsSearch(const Json::Value& object, const std::vector<std::string>& asked) {
    SortedMemberCursor cursor(object);
    for (const std::string& name : asked) {
        SCOPED_TRACE(name);
        const Json::Value* searched = object.isObject() || object.isNull()
                                          ? object.find(name.data(), name.data() + name.size())
                                          : nullptr;
        EXPECT_EQ(cursor.find(name), searched);
    }
}

TEST(SortedMemberCursorTest, FindsWhatTheSearchFinds) {
    const Json::Value object = readings();
    const std::vector<std::vector<std::string>> cases = {
        {"a", "ab", "abc", "b", "tab1_col38", "tab1_col39", "tab10", "\xc3\xa9"},
        {"", "aa", "abc", "abd", "tab1_col3", "tab1_col39", "z", "\xc3\xa9", "\xff"},
        {"tab10"},
        {"b", "a", "tab10", "ab"},  // out of order: searched from there on
        {},
    };
    for (const auto& asked : cases) expectSameAsSearch(object, asked);
    expectSameAsSearch(Json::Value(), {"a", "b"});
    expectSameAsSearch(Json::Value(Json::objectValue), {"a"});
}

}  // namespace
