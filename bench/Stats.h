// Summaries of repeated timings.
#pragma once

#include <algorithm>
#include <vector>

#include <json/value.h>

// The q-quantile (0..1) of `values` by nearest rank; 0 for no values.
inline double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(rank, values.size() - 1)];
}

// Median, 10th and 90th percentile and the count, as the bench reports them.
inline Json::Value summarise(const std::vector<double>& values) {
    Json::Value out(Json::objectValue);
    out["count"] = static_cast<Json::UInt64>(values.size());
    out["median"] = quantile(values, 0.5);
    out["p10"] = quantile(values, 0.1);
    out["p90"] = quantile(values, 0.9);
    return out;
}
