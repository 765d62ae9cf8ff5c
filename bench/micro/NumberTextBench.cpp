// The number text the checks and the listings write, one round's readings at
// a time: what a round costs beyond its caches when every reading moved.
#include <array>
#include <cstddef>
#include <string>

#include <benchmark/benchmark.h>

#include "FloatText.h"
#include "ShortestFloatText.h"

namespace {

// Readings of a cabinet's range (volts, amperes, hertz, kilowatt-hours,
// fractions of a percent), none a whole number, as many as the checks see.
constexpr std::size_t kReadings = 73;

std::array<float, kReadings> cabinetReadings() {
    std::array<float, kReadings> values{};
    for (std::size_t i = 0; i < kReadings; ++i) {
        const auto k = static_cast<float>(i);
        values[i] = (i % 4 == 0)   ? 229.7f + k / 7.0f
                    : (i % 4 == 1) ? 0.013f * k + 0.001f
                    : (i % 4 == 2) ? 49.98f + k / 100.0f
                                   : 123456.7f * k + 0.3f;
    }
    return values;
}

void BM_FloatText_Readings(benchmark::State& state) {
    const auto values = cabinetReadings();
    std::string text;
    for (auto _ : state) {
        for (const float v : values) {
            text.clear();
            lvc::appendFloatText(text, v);
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.counters["numbers"] = kReadings;
}

void BM_ShortestFloatText_Readings(benchmark::State& state) {
    const auto values = cabinetReadings();
    for (auto _ : state) {
        for (const float v : values) benchmark::DoNotOptimize(lvc::shortestFloatText(v));
    }
    state.counters["numbers"] = kReadings;
}

}  // namespace

BENCHMARK(BM_FloatText_Readings);
BENCHMARK(BM_ShortestFloatText_Readings);
