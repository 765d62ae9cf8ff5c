#include "ConfigFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <locale>
#include <memory>
#include <regex>
#include <sstream>
#include <vector>

#include <json/reader.h>

#include "BoundedRead.h"
#include "HostExit.h"
#include "OwnerOnlyFile.h"
#include "SessionSettings.h"

namespace smdhost {
namespace {

constexpr ReadLimit kConfigLimit{std::size_t{16} * 1024 * 1024, "16 MiB"};

// The reader's report spans lines, each error under a heading "* Line N,
// Column M"; the message is one line, "line N, column M: WHAT".
std::string oneLine(const std::string& text) {
    const std::string located = std::regex_replace(
        text, std::regex(R"(\* Line ([0-9]+), Column ([0-9]+)\s*)"), "line $1, column $2: ");
    std::istringstream words(located);
    std::string word, line;
    while (words >> word) line += (line.empty() ? "" : " ") + word;
    return line;
}

// The JSON the device's configuration may be, and nothing looser: no
// trailing commas, no key twice in one object (which would let one of the
// two win unseen), nothing after the value. Comments stay allowed.
void beStrict(Json::CharReaderBuilder& builder) {
    builder["allowTrailingCommas"] = false;
    builder["rejectDupKeys"] = true;
    builder["failIfExtra"] = true;
    builder["allowSingleQuotes"] = false;
    builder["allowSpecialFloats"] = false;
    builder["allowDroppedNullPlaceholders"] = false;
    builder["allowNumericKeys"] = false;
}

// The classic global locale while it lives. jsoncpp reads a number through a
// stream of the global locale, and under a host's locale with a decimal
// comma it refuses 231.5. smdhost reads its input files before it starts any
// thread, so that nothing else sees the locale change.
class ClassicGlobalLocale {
public:
    ClassicGlobalLocale() : previous_(std::locale::global(std::locale::classic())) {}
    ~ClassicGlobalLocale() { std::locale::global(previous_); }
    ClassicGlobalLocale(const ClassicGlobalLocale&) = delete;
    ClassicGlobalLocale& operator=(const ClassicGlobalLocale&) = delete;

private:
    std::locale previous_;
};

std::size_t lineAt(const std::string& text, std::size_t offset) {
    const auto end = text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size()));
    return 1 + static_cast<std::size_t>(std::count(text.begin(), end, '\n'));
}

// The reader turns "\u0000" into a zero byte inside a text, where every C
// string that later carries it (an address, a file name, a passphrase) would
// end: the place of the first text, or member name, that holds one.
std::optional<std::size_t> escapedZeroByteAt(const Json::Value& root) {
    std::vector<const Json::Value*> pending{&root};
    while (!pending.empty()) {
        const Json::Value& value = *pending.back();
        pending.pop_back();
        if (value.isString()) {
            const char* begin = nullptr;
            const char* end = nullptr;
            if (value.getString(&begin, &end) && std::find(begin, end, '\0') != end)
                return static_cast<std::size_t>(value.getOffsetStart());
        } else if (value.isObject() || value.isArray()) {
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (value.isObject() && it.name().find('\0') != std::string::npos)
                    return static_cast<std::size_t>((*it).getOffsetStart());
                pending.push_back(&*it);
            }
        }
    }
    return std::nullopt;
}

}  // namespace

Json::Value readStrictJsonFile(const std::string& path, const std::string& what, mode_t* mode) {
    const std::optional<std::string> text = readBoundedFile(
        path, what, kConfigLimit, FileKinds::RegularOnly, [mode](const struct stat& info) {
            if (mode != nullptr) *mode = info.st_mode;
        });
    if (!text) throw failure("cannot read " + what + " " + path + ": " + std::strerror(ENOENT));

    // The reader takes a zero byte for the end of its input and would not
    // look at what follows it.
    const std::size_t nul = text->find('\0');
    if (nul != std::string::npos)
        throw failure("invalid " + what + " " + path + ": line " +
                      std::to_string(lineAt(*text, nul)) + ": a zero byte");

    Json::CharReaderBuilder builder;
    beStrict(builder);
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    bool parsed = false;
    try {
        const ClassicGlobalLocale classic;
        parsed = reader->parse(text->data(), text->data() + text->size(), &value, &errors);
    } catch (const Json::Exception& e) {
        // Input nested deeper than the reader's stack limit is thrown, not reported.
        errors = e.what();
    }
    if (!parsed) {
        std::string cause = oneLine(errors);
        if (cause.empty()) cause = "not JSON";
        throw failure("invalid " + what + " " + path + ": " + cause);
    }
    if (const std::optional<std::size_t> at = escapedZeroByteAt(value))
        throw failure("invalid " + what + " " + path + ": line " +
                      std::to_string(lineAt(*text, *at)) + ": a zero byte (\\u0000) in a text");
    return value;
}

Json::Value readDeviceConfig(const std::optional<std::string>& path) {
    if (!path) return Json::Value(Json::objectValue);
    mode_t mode = 0;
    Json::Value config = readStrictJsonFile(*path, "config file", &mode);
    if (!config.isObject()) throw failure("invalid config file " + *path + ": not a JSON object");
    if (const char* secret = secretSettingIn(config))
        requireOwnerOnly(mode, "config file " + *path + ", which holds \"" + secret + "\",");
    return config;
}

const char* secretSettingIn(const Json::Value& config) {
    if (!config.isObject() || !config["appSetting"].isObject()) return nullptr;
    const Json::Value& app = config["appSetting"];
    for (const char* key : {"snmp_auth_passphrase", "snmp_priv_passphrase"}) {
        const Json::Value& value = app[key];
        if (!value.isNull() && !(value.isString() && value.asString().empty())) return key;
    }
    // A community that is not a text leaves the built-in one in use.
    const Json::Value& community = app["snmp_community"];
    if (community.isString() && !community.asString().empty() &&
        community.asString() != lvc::kDefaultCommunity)
        return "snmp_community";
    return nullptr;
}

}  // namespace smdhost
