/*
 * Builds one SessionSettings value from a JSON object, key by key. Whole numbers pass through
 * readInteger, which decides on form and bounds, and integerSetting, which takes an absent key
 * silently but reports a bad one. A bad key costs only its own value: the default takes its place
 * and reading goes on. The version and security members keep their initial values here.
 */
#include "SessionSettings.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "LineOutput.h"

namespace lvc {
namespace {

// A JSON integer, or a string of decimal digits, within [low, high].
bool readInteger(const Json::Value& value, long long low, long long high, long long& out) {
    long long n = 0;
    // JsonCpp also counts a real without a fraction as an integer, so 5.0 is taken and 5.5 falls
    // through to the refusal.
    if (value.isInt64()) {
        n = value.asInt64();
    } else if (value.isUInt64()) {
        return false;  // beyond every range used here
    } else if (value.isString()) {
        const std::string text = value.asString();
        // Eighteen digits stay below the largest 64-bit value, so strtoll cannot overflow. With
        // the digit test, signs and blanks are refused too: "-5" is no number here.
        if (text.empty() || text.size() > 18) return false;
        for (char c : text)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        n = std::strtoll(text.c_str(), nullptr, 10);
    } else {
        return false;
    }
    if (n < low || n > high) return false;
    out = n;
    return true;
}

// Names the device by its address, as the walk's lines do.
void reportBadKey(const std::string& peer, const char* key, const char* expected) {
    if (peer.empty()) {
        errorLine("lowvoltagecabinet: appSetting \"", key, "\" must be ", expected,
                  "; using the default");
    } else {
        errorLine("lowvoltagecabinet: appSetting \"", key, "\" for ", peer, " must be ", expected,
                  "; using the default");
    }
}

// The key's value when present and valid, `fallback` otherwise.
long long integerSetting(const Json::Value& app, const std::string& peer, const char* key,
                         long long low, long long high, const char* expected, long long fallback) {
    // isObject must come first: JsonCpp raises an error when an array or a number is asked for a
    // member by name. A JSON null counts as absent and gives no line.
    if (!app.isObject() || !app.isMember(key) || app[key].isNull()) return fallback;
    long long n = 0;
    if (readInteger(app[key], low, high, n)) return n;
    reportBadKey(peer, key, expected);
    return fallback;
}

long long integerSetting(const Json::Value& app, const std::string& peer,
                         const IntegerBounds& bounds, long long fallback) {
    // The temporary string lives until the call returns, so the pointer into it stays valid
    // throughout.
    return integerSetting(app, peer, bounds.key, bounds.low, bounds.high,
                          boundsText(bounds).c_str(), fallback);
}

// 0 or 1, as a number, a text of one digit or a JSON boolean; false when absent.
bool flagSetting(const Json::Value& app, const std::string& peer, const char* key) {
    if (!app.isObject() || !app.isMember(key) || app[key].isNull()) return false;
    // Booleans are taken before readInteger, which would refuse them.
    if (app[key].isBool()) return app[key].asBool();
    long long n = 0;
    if (readInteger(app[key], 0, 1, n)) return n == 1;
    reportBadKey(peer, key, "0 or 1");
    return false;
}

std::string communitySetting(const Json::Value& app, const std::string& peer) {
    const Json::Value& value =
        app.isObject() ? app["snmp_community"] : Json::Value::nullSingleton();
    if (value.isString()) return value.asString();
    if (!value.isNull()) reportBadKey(peer, "snmp_community", "a string");
    return kDefaultCommunity;
}

WalkSettings walkSettings(const Json::Value& app, const std::string& peer) {
    WalkSettings walk;
    // The fallback is not held to the key's bounds: 0 stands for an absent key, yet a written 0
    // lies below the minimum of 1, is reported, and gives the fallback, which is 100 for SNMPv3.
    const int shape = asksForSnmpV3(app) ? kDefaultV3MaxRepetitions : 0;
    walk.maxRepetitions = static_cast<int>(integerSetting(app, peer, kMaxRepetitionsKey, shape));
    walk.maxVariables = static_cast<long>(
        integerSetting(app, peer, kMaxWalkVariablesKey, kDefaultMaxWalkVariables));
    walk.maxSeconds =
        static_cast<long>(integerSetting(app, peer, kMaxWalkSecondsKey, kDefaultMaxWalkSeconds));
    walk.report = flagSetting(app, peer, "walk_report");
    walk.unreachableBackoffSeconds =
        static_cast<long>(integerSetting(app, peer, kUnreachableBackoffKey, 0));
    return walk;
}

}  // namespace

std::string boundsText(const IntegerBounds& bounds) {
    return lineText("an integer from ", bounds.low, " to ", bounds.high);
}

SessionSettings readSessionSettings(const Json::Value& app, const std::string& peer) {
    SessionSettings s;
    s.peer = peer;
    s.community = communitySetting(app, peer);
    const long long timeoutMs = integerSetting(app, peer, kSnmpTimeoutMsKey, kDefaultSnmpTimeoutMs);
    // The bounds were applied in milliseconds, so the product stays small: the default 10000
    // becomes 10,000,000 microseconds.
    s.timeoutMicros = static_cast<long>(timeoutMs * 1000);
    s.retries = static_cast<int>(integerSetting(app, peer, kSnmpRetriesKey, kDefaultSnmpRetries));
    s.maxMessageSize =
        static_cast<long>(integerSetting(app, peer, kMaxMessageSizeKey, kDefaultMaxMessageSize));
    s.walk = walkSettings(app, peer);
    return s;
}

int checkReadingsSetting(const Json::Value& app, const std::string& peer) {
    // INT_MAX as the upper bound keeps the cast to int exact; 2147483648 is reported and gives 0.
    return static_cast<int>(
        integerSetting(app, peer, "check_readings", 0, INT_MAX, "a non-negative integer", 0));
}

}  // namespace lvc
