// smdhost's event lines, read back as JSON objects.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

// Every line of `text` as one event; a line that is not a JSON object, or
// whose "call" does not come first, fails the current test.
std::vector<Json::Value> eventsOf(const std::string& text);

// The events of one call, in the order they came.
std::vector<Json::Value> named(const std::vector<Json::Value>& events, const std::string& call);
