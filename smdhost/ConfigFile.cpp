#include "ConfigFile.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>

#include <json/reader.h>

#include "BoundedRead.h"
#include "HostExit.h"

namespace smdhost {
namespace {

constexpr ReadLimit kConfigLimit{std::size_t{16} * 1024 * 1024, "16 MiB"};

// The reader's report spans lines; the message is one.
std::string oneLine(const std::string& text) {
    std::istringstream words(text);
    std::string word, line;
    while (words >> word) line += (line.empty() ? "" : " ") + word;
    return line;
}

}  // namespace

Json::Value readDeviceConfig(const std::optional<std::string>& path) {
    if (!path) return Json::Value(Json::objectValue);

    const std::optional<std::string> text = readBoundedFile(*path, "config file", kConfigLimit);
    if (!text) throw failure("cannot read config file " + *path + ": " + std::strerror(ENOENT));

    Json::CharReaderBuilder builder;
    builder["failIfExtra"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value config;
    std::string errors;
    bool parsed = false;
    try {
        parsed = reader->parse(text->data(), text->data() + text->size(), &config, &errors);
    } catch (const Json::Exception& e) {
        // Input nested deeper than the reader's stack limit is thrown, not reported.
        errors = e.what();
    }
    if (!parsed) {
        std::string cause = oneLine(errors);
        if (cause.empty()) cause = "not JSON";
        throw failure("invalid config file " + *path + ": " + cause);
    }
    if (!config.isObject()) throw failure("invalid config file " + *path + ": not a JSON object");
    return config;
}

}  // namespace smdhost
