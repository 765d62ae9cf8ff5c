/*
 * Reads the "standin..." members of the JSON configuration into typed values. Each reader treats a
 * missing or null member as nothing set, and throws a HostExit naming the member when its shape or
 * a type is wrong. AO settings go through a table that pairs each field name with a checked store
 * function; the other readers check in place.
 */
#include "StandinConfig.h"

#include <functional>

#include "HostExit.h"

namespace smdhost {
namespace {

using Setting = SMDVDevice::BAOSetting;

struct AoField {
    const char* name;
    // Writes to the setting only when the type fits; the caller turns false into an error that
    // names the signal and the field.
    std::function<bool(const Json::Value&, Setting&)> store;  // false: wrong type
};

bool storeBool(const Json::Value& v, bool& out) {
    if (!v.isBool()) return false;
    out = v.asBool();
    return true;
}

bool storeFloat(const Json::Value& v, float& out) {
    // The separate isBool() test keeps true and false from being stored as 1 and 0.
    if (!v.isNumeric() || v.isBool()) return false;
    out = v.asFloat();
    return true;
}

bool storeSeconds(const Json::Value& v, std::uint32_t& out) {
    // Refuses negative numbers, fractions and anything above 32 bits, so asUInt() cannot throw.
    if (!v.isUInt()) return false;
    out = v.asUInt();
    return true;
}

const AoField kAoFields[] = {
    {"changeCheck", [](const Json::Value& v, Setting& s) { return storeBool(v, s.changeCheck); }},
    {"changeDelta", [](const Json::Value& v, Setting& s) { return storeFloat(v, s.changeDelta); }},
    {"percentCheck", [](const Json::Value& v, Setting& s) { return storeBool(v, s.percentCheck); }},
    {"percentDelta",
     [](const Json::Value& v, Setting& s) { return storeFloat(v, s.percentDelta); }},
    {"periodicCheck",
     [](const Json::Value& v, Setting& s) { return storeBool(v, s.periodicCheck); }},
    {"periodMinutes",
     [](const Json::Value& v, Setting& s) { return storeFloat(v, s.periodMinutes); }},
    {"lastTime", [](const Json::Value& v, Setting& s) { return storeSeconds(v, s.lastTime); }},
    {"lastValue", [](const Json::Value& v, Setting& s) { return storeFloat(v, s.lastValue); }},
};

const AoField* findAoField(const std::string& name) {
    for (const AoField& f : kAoFields)
        if (name == f.name) return &f;
    return nullptr;
}

HostExit badAo(const std::string& what) {
    return failure("invalid \"standinAoSettings\": " + what);
}

}  // namespace

AoSettingsMap readAoSettings(const Json::Value& config) {
    AoSettingsMap settings;
    // On a const value, operator[] returns null for an absent member and adds nothing. The
    // configuration itself has to be an object or null.
    const Json::Value& all = config["standinAoSettings"];
    if (all.isNull()) return settings;
    if (!all.isObject()) throw badAo("not an object");

    for (const std::string& signalId : all.getMemberNames()) {
        const Json::Value& entry = all[signalId];
        if (!entry.isObject()) throw badAo("\"" + signalId + "\" is not an object");
        // Made anew for each signal, so no field carries over from the one before.
        Setting setting;
        for (const std::string& name : entry.getMemberNames()) {
            const AoField* field = findAoField(name);
            if (field == nullptr)
                throw badAo("\"" + signalId + "\" has unknown field \"" + name + "\"");
            if (!field->store(entry[name], setting))
                throw badAo("\"" + signalId + "\"/\"" + name + "\" has the wrong type");
        }
        settings[signalId] = setting;
    }
    return settings;
}

Json::Value readSignalValues(const Json::Value& config) {
    const Json::Value& values = config["standinSignalValues"];
    // Hands the null back, so the caller can tell an absent member from an empty object.
    if (values.isNull()) return values;
    if (!values.isObject()) throw failure("invalid \"standinSignalValues\": not an object");
    for (const std::string& name : values.getMemberNames()) {
        const Json::Value& value = values[name];
        if (!value.isNumeric() || value.isBool())
            throw failure("invalid \"standinSignalValues\": \"" + name + "\" is not a number");
    }
    return values;
}

std::string readFailCall(const Json::Value& config) {
    const Json::Value& call = config["standinFailCall"];
    if (call.isNull()) return {};
    if (!call.isString()) throw failure("invalid \"standinFailCall\": not a string");
    return call.asString();
}

CallDelays readCallDelays(const Json::Value& config) {
    // The error text below repeats this limit, so the two have to change together.
    constexpr int kMaxDelayMs = 60000;
    CallDelays delays;
    const Json::Value& all = config["standinCallDelayMs"];
    if (all.isNull()) return delays;
    if (!all.isObject()) throw failure("invalid \"standinCallDelayMs\": not an object");
    for (const std::string& call : all.getMemberNames()) {
        const Json::Value& ms = all[call];
        // The type test comes first because asUInt() throws on a negative number or a string. 0
        // and 60000 pass; -1, 1.5 and 60001 do not.
        if (!ms.isUInt() || ms.asUInt() > static_cast<unsigned>(kMaxDelayMs))
            throw failure("invalid \"standinCallDelayMs\": \"" + call +
                          "\" is not a whole number from 0 to 60000");
        delays[call] = ms.asInt();
    }
    return delays;
}

}  // namespace smdhost
