#include "EventLines.h"

#include <memory>

#include <gtest/gtest.h>
#include <json/reader.h>

#include "SmdhostRun.h"

std::vector<Json::Value> eventsOf(const std::string& text) {
    std::vector<Json::Value> out;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (const std::string& line : lines(text)) {
        Json::Value event;
        std::string errors;
        EXPECT_TRUE(reader->parse(line.data(), line.data() + line.size(), &event, &errors))
            << "not a JSON line: " << line;
        EXPECT_EQ(line.rfind("{\"call\":", 0), 0u) << "the call's name comes first: " << line;
        out.push_back(event);
    }
    return out;
}

std::vector<Json::Value> named(const std::vector<Json::Value>& events, const std::string& call) {
    std::vector<Json::Value> out;
    for (const Json::Value& e : events)
        if (e["call"].asString() == call) out.push_back(e);
    return out;
}
