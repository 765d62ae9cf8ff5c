/*
 * Splits a run's event text into JSON objects, one per line, and filters them by call name,
 * keeping their order.
 */
#include "EventLines.h"

#include <gtest/gtest.h>

#include "JsonText.h"
#include "SmdhostRun.h"

std::vector<Json::Value> eventsOf(const std::string& text) {
    std::vector<Json::Value> out;
    for (const std::string& line : lines(text)) {
        // EXPECT, as ASSERT cannot be used in a function that returns a value; reading goes on
        // after a failure.
        EXPECT_EQ(line.rfind("{\"call\":", 0), 0u) << "the call's name comes first: " << line;
        out.push_back(lvc_test::parseJson(line));
    }
    return out;
}

std::vector<Json::Value> named(const std::vector<Json::Value>& events, const std::string& call) {
    std::vector<Json::Value> out;
    for (const Json::Value& e : events)
        if (e["call"].asString() == call) out.push_back(e);
    return out;
}
