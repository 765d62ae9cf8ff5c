// The four limit families of a signal's threshold settings: which keys of a
// "thresholdSetting" entry feed which threshold map, and the suffix that makes
// the family's alarm id from the entry's "ID". Loaded and checked in this order.
#pragma once

#include <cstddef>
#include <iterator>

#include "ThresholdEntry.h"

namespace lvc {

template <typename Device>
struct ThresholdFamily {
    const char* name;
    const char* valueKey;
    const char* recoverKey;
    const char* levelKey;
    const char* suffix;
    ThresholdMap Device::*map;
};

template <typename Device>
constexpr ThresholdFamily<Device> kThresholdFamilies[4] = {
    {"Up", "UpValue", "UpReconverValue", "UpAlarmLevel", "001", &Device::upThresholdMap_},
    {"Up2", "Up2Value", "Up2ReconverValue", "Up2AlarmLevel", "002", &Device::up2ThresholdMap_},
    {"Low", "LowValue", "LowReconverValue", "LowAlarmLevel", "003", &Device::lowThresholdMap_},
    {"Low2", "Low2Value", "Low2ReconverValue", "Low2AlarmLevel", "004", &Device::low2ThresholdMap_},
};

namespace threshold_families_detail {

// `text` is `prefix` followed by exactly `rest`.
constexpr bool isPrefixThen(const char* text, const char* prefix, const char* rest) {
    while (*prefix != '\0') {
        if (*text != *prefix) return false;
        ++text;
        ++prefix;
    }
    while (*rest != '\0') {
        if (*text != *rest) return false;
        ++text;
        ++rest;
    }
    return *text == '\0';
}

// The keys are named after their family, the suffixes count up from "001",
// and no two families share a map.
template <typename Device>
constexpr bool wellFormed() {
    constexpr std::size_t n = std::size(kThresholdFamilies<Device>);
    for (std::size_t i = 0; i < n; ++i) {
        const ThresholdFamily<Device>& f = kThresholdFamilies<Device>[i];
        if (!isPrefixThen(f.valueKey, f.name, "Value")) return false;
        if (!isPrefixThen(f.recoverKey, f.name, "ReconverValue")) return false;
        if (!isPrefixThen(f.levelKey, f.name, "AlarmLevel")) return false;
        const char digits[] = {'0', '0', static_cast<char>('1' + i), '\0'};
        if (!isPrefixThen(f.suffix, digits, "")) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (kThresholdFamilies<Device>[j].map == f.map) return false;
        }
    }
    return n == 4;
}

}  // namespace threshold_families_detail

}  // namespace lvc
