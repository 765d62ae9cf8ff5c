// Analog report check of one signal's current value.
#pragma once

template <typename Record, typename Base, int Variant>
int UniDataDevice<Record, Base, Variant>::CheckAOReport(const std::string&, const std::string&,
                                                         float) {
    // TODO(round completion issue)
    return 0;
}
