/*
 * Turns the optional configuration file into a JSON object: no path gives an empty object, and an
 * unreadable file, bad JSON or a top-level value of another type ends in a HostExit.
 */
#include "ConfigFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <json/reader.h>

#include "HostExit.h"

namespace smdhost {

Json::Value readDeviceConfig(const std::optional<std::string>& path) {
    if (!path) return Json::Value(Json::objectValue);

    std::ifstream in(*path, std::ios::binary);
    if (!in) throw failure("cannot read config file " + *path + ": " + std::strerror(errno));

    Json::CharReaderBuilder builder;
    // Without this the parser would accept trailing text, as in "{} x".
    builder["failIfExtra"] = true;
    Json::Value config;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &config, &errors)) {
        // The reader's report spans lines; the message is one.
        std::istringstream words(errors);
        // Extraction skips runs of blanks and newlines, so joining with one space gives a single
        // line.
        std::string word, cause;
        while (words >> word) cause += (cause.empty() ? "" : " ") + word;
        if (cause.empty()) cause = "not JSON";
        throw failure("invalid config file " + *path + ": " + cause);
    }
    if (!config.isObject()) throw failure("invalid config file " + *path + ": not a JSON object");
    return config;
}

}  // namespace smdhost
