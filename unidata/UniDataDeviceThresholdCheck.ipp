// Threshold evaluation with hysteresis over one threshold map.
#pragma once

template <typename Record, typename Base, int Variant>
void UniDataDevice<Record, Base, Variant>::CheckSignalThresholdMap(ThresholdMap&, bool) {
    // TODO(round completion issue)
}
