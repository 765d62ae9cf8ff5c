/*
 * Both readers share one parse that reports failure by its return value: one turns it into a test
 * failure, the other into an empty optional.
 */
#include "JsonText.h"

#include <memory>

#include <gtest/gtest.h>
#include <json/reader.h>

namespace lvc_test {
namespace {

bool parse(const std::string& text, Json::Value& value, std::string& errors) {
    const Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

}  // namespace

Json::Value parseJson(const std::string& text) {
    Json::Value value;
    std::string errors;
    if (!parse(text, value, errors)) {
        // ADD_FAILURE does not stop the test, so the caller goes on with the null value returned
        // below.
        ADD_FAILURE() << "not JSON: " << errors << text;
        return Json::Value();
    }
    return value;
}

std::optional<Json::Value> tryParseJson(const std::string& text) {
    Json::Value value;
    std::string errors;
    if (!parse(text, value, errors)) return std::nullopt;
    return value;
}

}  // namespace lvc_test
