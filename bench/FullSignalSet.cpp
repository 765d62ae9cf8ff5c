/*
 * Gives a cabinet device made-up readings with limits and report settings placed around them, so
 * that its checks have known work to do. Both loaders and writeFullSignalReadings walk
 * kCabinetFields and number the Float fields alone, in table order; that shared number makes a
 * field's value, signal id and limits agree between them. The loaders take no lock themselves and
 * rely on loadFullSignalSet holding the device's mutex_.
 */
#include "FullSignalSet.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "CabinetFields.h"

namespace {

// Index 0 reads 200, index 1 reads 201.5 and index 10 reads 215.
float readingOf(std::size_t index) { return 200.0f + 1.5f * static_cast<float>(index); }

// A 13-character signal id, unique per reading, as the settings files write them.
std::string signalIdOf(std::size_t index) {
    // Seven fixed characters, six digits and the terminator take 14 bytes; index 12 gives
    // 0010010000012.
    char id[16];
    std::snprintf(id, sizeof id, "0010010%06zu", index);
    return id;
}

void loadAnalogSignals(CabinetDevice& device) {
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    std::size_t i = 0;
    for (const lvc::CabinetField& field : lvc::kCabinetFields) {
        if (field.kind != lvc::CabinetFieldKind::Float) continue;
        const std::string key = field.name;
        const std::string id = signalIdOf(i);
        // Index 0 gets value 200 and last value 190, further apart than changeDelta; index 1 gets
        // 201.5 for both.
        const float value = readingOf(i);
        device.aiSignalMap_[key] = {id, key};
        SMDVDevice::BAOSetting ao;
        ao.changeCheck = true;
        ao.changeDelta = 0.5f;
        ao.percentCheck = true;
        ao.percentDelta = 5.0f;
        ao.periodicCheck = true;
        ao.periodMinutes = 5.0f;
        ao.lastTime = now;
        // Every second signal is due for a report in each round.
        ao.lastValue = (i % 2 == 0) ? value - 10.0f : value;
        device.aoSettings[id] = ao;
        device.jsonData_[key] = value;
        ++i;
    }
}

void loadThresholdMaps(CabinetDevice& device) {
    std::size_t i = 0;
    for (const lvc::CabinetField& field : lvc::kCabinetFields) {
        if (field.kind != lvc::CabinetFieldKind::Float) continue;
        const std::string name = field.name;
        const float v = readingOf(i);
        // An even index is beyond its upper and lower limits at once: index 0 reads 200, with
        // "_up" at 199 and "_low" at 201. Index 1 reads 201.5, between 191.5 and 211.5, and
        // crosses neither.
        const bool beyond = i % 2 == 0;
        const std::string alarm = "alarm_" + name;
        device.upThresholdMap_[name] = lvc::ThresholdEntry{
            alarm + "_up", beyond ? v - 1.0f : v + 10.0f, beyond ? v - 3.0f : v + 8.0f, false, 1};
        device.up2ThresholdMap_[name] = lvc::ThresholdEntry{
            alarm + "_up2", beyond ? v - 0.5f : v + 20.0f, beyond ? v - 2.0f : v + 18.0f, false, 2};
        device.lowThresholdMap_[name] = lvc::ThresholdEntry{
            alarm + "_low", beyond ? v + 1.0f : v - 10.0f, beyond ? v + 3.0f : v - 8.0f, false, 1};
        device.low2ThresholdMap_[name] =
            lvc::ThresholdEntry{alarm + "_low2", beyond ? v + 0.5f : v - 20.0f,
                                beyond ? v + 2.0f : v - 18.0f, false, 2};
        device.jsonData_[name] = v;
        ++i;
    }
}

}  // namespace

void loadFullSignalSet(CabinetDevice& device, int mode) {
    std::lock_guard<std::mutex> lock(device.mutex_);
    device.b_mode_ = mode;
    if (mode == 1) loadAnalogSignals(device);
    if (mode == 5) loadThresholdMaps(device);
}

int fullSignalCount() {
    return static_cast<int>(lvc::cabinet_field_checks::countOf(lvc::CabinetFieldKind::Float));
}

void writeFullSignalReadings(lowvoltagecabinet_Data_t& record, float shift) {
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    std::size_t i = 0;
    for (const lvc::CabinetField& field : lvc::kCabinetFields) {
        if (field.kind != lvc::CabinetFieldKind::Float) continue;
        // Advances only for Float fields, as in the loaders; counting other kinds would give
        // fields one another's values.
        const float value = readingOf(i++) + shift;
        std::memcpy(bytes + field.offset, &value, sizeof value);  // packed: may be unaligned
    }
}
