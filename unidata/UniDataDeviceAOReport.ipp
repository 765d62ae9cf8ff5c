// Analog report check of one signal's current value.
#pragma once

#include <cstdint>

namespace lvc {

template <typename Record, typename Base, int Variant>
int UniDataDevice<Record, Base, Variant>::CheckAOReport(const std::string& settingsId,
                                                        const std::string& signalId, float value) {
    SMDVDevice::BAOSetting* e = aoEntryFor(settingsId, signalId);
    return e == nullptr ? 0 : reportIfDue(*e, signalId, value);
}

template <typename Record, typename Base, int Variant>
SMDVDevice::BAOSetting* UniDataDevice<Record, Base, Variant>::aoEntryFor(
    const std::string& settingsId, const std::string& signalId) {
    auto& settings = this->aoSettings;
    if (settings.empty()) return nullptr;

    auto own = settings.find(signalId);
    if (own == settings.end()) {
        // A signal configured under its settings id gets an entry of its own
        // on its first check, so that its last report is kept apart.
        const auto configured = settings.find(settingsId);
        if (configured == settings.end()) return nullptr;
        const SMDVDevice::BAOSetting borrowed = configured->second;
        own = settings.emplace(signalId, borrowed).first;
    }
    return &own->second;
}

template <typename Record, typename Base, int Variant>
int UniDataDevice<Record, Base, Variant>::reportIfDue(SMDVDevice::BAOSetting& e,
                                                      const std::string& signalId, float value) {
    bool due = false;
    if (e.changeCheck) {
        const float above = e.lastValue + e.changeDelta;
        const float below = e.lastValue - e.changeDelta;
        if (above < value || below > value) due = true;
    }
    if (e.percentCheck) {
        // The band is lastValue +- |lastValue| * percentDelta / 100. Below zero
        // it is the mirror image of the band around |lastValue|: scaling a
        // negative value would swap the bounds and make every value due.
        const float magnitude = e.lastValue >= 0.0f ? e.lastValue : -e.lastValue;
        const float upper = (e.percentDelta + 100.0f) * magnitude / 100.0f;
        const float lower = (100.0f - e.percentDelta) * magnitude / 100.0f;
        const float above = e.lastValue >= 0.0f ? upper : -lower;
        const float below = e.lastValue >= 0.0f ? lower : -upper;
        if (above < value || below > value) due = true;
    }
    if (e.periodicCheck) {
        // In double: a float holds present-day times only to 128 seconds,
        // which would make short periods fire late or early.
        const double dueAt =
            static_cast<double>(e.lastTime) + static_cast<double>(e.periodMinutes) * 60.0;
        if (static_cast<double>(reportClock_()) > dueAt) due = true;
    }
    if (!due) return 0;

    e.lastValue = value;
    e.lastTime = static_cast<std::uint32_t>(reportClock_());
    SMDVDevice::CheckAOReport(signalId, value);
    return 1;
}

}  // namespace lvc
