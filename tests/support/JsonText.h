// JSON text read in tests: the configurations, event lines and answers they compare.
#pragma once

#include <optional>
#include <string>

#include <json/value.h>

namespace lvc_test {

// `text` as JSON; text that is not JSON fails the current test (naming the
// text) and gives null.
Json::Value parseJson(const std::string& text);

// The same for text that need not be JSON: nothing when it is not.
std::optional<Json::Value> tryParseJson(const std::string& text);

}  // namespace lvc_test
