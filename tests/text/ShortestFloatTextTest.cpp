// A float's shortest text that reads back as the same float, as the
// listings and the event lines write it.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "ShortestFloatText.h"

namespace {

TEST(ShortestFloatTextTest, TheShortestTextThatReadsBack) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {231.4f, "231.4"},
        {0.1f, "0.1"},
        {230.5f, "230.5"},
        {0.0f, "0"},
        {-0.0f, "-0"},
        {100.0f, "100"},
        {230.0f, "230"},
        {1e8f, "100000000"},
        {1e9f, "1e+09"},
        {-4112.0f, "-4112"},
        {1.0f / 3.0f, "0.33333334"},
        {16777216.0f, "16777216"},
        {123456789.0f, "123456792"},
        {1e10f, "1e+10"},
        {1.5e-7f, "1.5e-07"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {FLT_MAX, "3.4028235e+38"},
        // Powers of two whose float below is nearer than the one above: a
        // shorter text from the wider side ("1.547425e+26") reads back too,
        // but it is no %.Pg of the float, and the listings never wrote it.
        {0x1p87f, "1.54742505e+26"},
        {-0x1p-96f, "-1.26217745e-29"},
        {-FLT_MIN, "-1.1754944e-38"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lvc::shortestFloatText(c.value), c.text);
    }
}

TEST(ShortestFloatTextTest, EveryTextReadsBackAndIsNoLongerThanTheFirstThatDoes) {
    // Bit patterns spread over every exponent, signs and subnormals included.
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 0x00012345u) {
        const std::uint32_t pattern = static_cast<std::uint32_t>(bits);
        float value;
        std::memcpy(&value, &pattern, sizeof value);
        if (!std::isfinite(value)) continue;
        const std::string text = lvc::shortestFloatText(value);
        const float back = std::strtof(text.c_str(), nullptr);
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
        // Never longer than the first of %.1g to %.9g that reads back.
        for (int precision = 1; precision <= 9; ++precision) {
            char shorter[32];
            std::snprintf(shorter, sizeof shorter, "%.*g", precision, static_cast<double>(value));
            const float shorterBack = std::strtof(shorter, nullptr);
            if (std::memcmp(&shorterBack, &value, sizeof value) != 0) continue;
            ASSERT_LE(text.size(), std::strlen(shorter)) << text << " against " << shorter;
            break;
        }
    }
}

}  // namespace
