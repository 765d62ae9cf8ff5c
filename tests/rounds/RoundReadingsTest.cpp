// The checks find readings in one pass: each name asked finds what a search of
// the object by text finds, whatever is asked and in whatever order.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "RoundReadings.h"
#include "SameText.h"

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
    lvc::RoundReadings list;
    list.load(object);
    lvc::RoundReadings::Cursor cursor(list);
    for (const std::string& name : asked) {
        SCOPED_TRACE(name);
        const Json::Value* searched = object.find(name.data(), name.data() + name.size());
        const lvc::RoundReadings::Reading* found = cursor.find(name);
        ASSERT_EQ(found == nullptr, searched == nullptr);
        if (found == nullptr) continue;
        EXPECT_EQ(found->value, searched);
        EXPECT_EQ(found->name, name);
    }
}

TEST(RoundReadingsTest, FindsWhatTheSearchFinds) {
    const Json::Value object = readings();
    const std::vector<std::vector<std::string>> cases = {
        {"a", "ab", "abc", "b", "tab1_col38", "tab1_col39", "tab10", "\xc3\xa9"},
        {"", "aa", "abc", "abd", "tab1_col3", "tab1_col39", "z", "\xc3\xa9", "\xff"},
        {"tab10"},
        {"b", "a", "tab10", "ab"},  // out of order: looked up where they are
        {"ab", "ab", "a", "a"},     // asked again
        {},
    };
    for (const auto& asked : cases) expectSameAsSearch(object, asked);
    expectSameAsSearch(Json::Value(), {"a", "b"});
    expectSameAsSearch(Json::Value(Json::objectValue), {"a"});
}

// A list reused for a smaller object holds none of the larger one's members,
// and a text written in one round is written again in the next.
TEST(RoundReadingsTest, EachLoadIsItsRoundAlone) {
    lvc::RoundReadings list;
    Json::Value first = readings();
    list.load(first);
    lvc::RoundReadings::Cursor firstCursor(list);
    lvc::RoundReadings::Reading* a = firstCursor.find("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text.of(a->number), "1");

    Json::Value second(Json::objectValue);
    second["a"] = 2.5;
    second["b"] = "text";
    list.load(second);
    lvc::RoundReadings::Cursor secondCursor(list);
    lvc::RoundReadings::Reading* again = secondCursor.find("a");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->numeric);
    EXPECT_EQ(again->text.of(again->number), "2.5");
    const lvc::RoundReadings::Reading* text = secondCursor.find("b");
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->numeric);
    EXPECT_EQ(secondCursor.find("tab10"), nullptr);
}

// A list that its device filled is what the check step right after takes,
// once; a fill that did not get through leaves the step reading the object.
TEST(RoundReadingsTest, AFilledListIsTakenOnceAndAFailedFillNever) {
    const Json::Value object = readings();
    const auto listOnlyA = [&object](lvc::RoundReadings& list) {
        list.start(1);
        list.add("a", object["a"], 7.0f);
        return true;
    };
    const auto failAfterA = [&](lvc::RoundReadings& list) { return !listOnlyA(list); };
    const auto numberOf = [](lvc::RoundReadings& list, const std::string& name) {
        lvc::RoundReadings::Cursor cursor(list);
        const lvc::RoundReadings::Reading* r = cursor.find(name);
        return r == nullptr ? -1.0f : r->number;
    };

    lvc::RoundReadings list;
    EXPECT_TRUE(list.fill(listOnlyA));
    list.loadUnlessFilled(object);
    EXPECT_EQ(numberOf(list, "a"), 7.0f);
    EXPECT_EQ(numberOf(list, "b"), -1.0f);
    list.loadUnlessFilled(object);
    EXPECT_EQ(numberOf(list, "a"), 1.0f) << "a fill serves one check step";
    EXPECT_EQ(numberOf(list, "b"), 1.0f);

    EXPECT_FALSE(list.fill(failAfterA));
    list.loadUnlessFilled(object);
    EXPECT_EQ(numberOf(list, "a"), 1.0f);
    EXPECT_EQ(numberOf(list, "b"), 1.0f);
}

// A value that is neither an object nor null is refused as its search refuses it.
TEST(RoundReadingsTest, NoObjectIsRefusedAsItsSearchRefusesIt) {
    for (const Json::Value& v : {Json::Value(Json::arrayValue), Json::Value(3), Json::Value("x")}) {
        lvc::RoundReadings list;
        list.load(v);
        lvc::RoundReadings::Cursor cursor(list);
        EXPECT_THROW(v.find("a", "a" + 1), Json::LogicError);
        EXPECT_THROW(cursor.find("a"), Json::LogicError) << v.toStyledString();
    }
}

// Names are compared a word at a time: every length around the word's, each
// differing in one byte at every place, or only in length.
TEST(SameText, TellsApartTextsThatDifferInAnyByte) {
    for (std::size_t n = 0; n <= 13; ++n) {
        SCOPED_TRACE(n);
        std::string a;
        for (std::size_t i = 0; i < n; ++i) a += static_cast<char>('a' + i);
        EXPECT_TRUE(lvc::sameText(a, std::string(a)));
        EXPECT_FALSE(lvc::sameText(a, a + "x"));
        for (std::size_t i = 0; i < n; ++i) {
            std::string b = a;
            b[i] = '\xff';
            EXPECT_FALSE(lvc::sameText(a, b)) << i;
        }
    }
}

}  // namespace
