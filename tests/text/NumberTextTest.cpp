// Numbers of the checks and lines as text without a stream: byte for byte
// what the C library's "%.<P>g" and an ostream in the classic locale write.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "FloatText.h"
#include "LinePart.h"
#include "PrintfFloatText.h"

namespace {

std::string printed(float value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    return text;
}

float fromBits(std::uint32_t bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string ours(float value, int digits) {
    std::string text;
    lvc::appendPrintfFloat(text, value, digits);
    return text;
}

TEST(PrintfFloatTextTest, WritesTheCasesThatChangeTheFormAsTheCLibraryDoes) {
    const struct {
        float value;
        const char* nineDigits;
    } cases[] = {
        // Readings of a cabinet, and zeros.
        {231.4f, "231.399994"},
        {-231.4f, "-231.399994"},
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.0f, "1"},
        {230.0f, "230"},
        {-12.5f, "-12.5"},
        // Where %g turns to an exponent: 1e-4, and 10^P.
        {0.0001f, "9.99999975e-05"},
        {0.000123f, "0.000123000005"},
        {0.00099999f, "0.000999990036"},
        {-0.0009765625f, "-0.0009765625"},
        {123456792.0f, "123456792"},
        {999999999.0f, "1e+09"},
        {1e9f, "1e+09"},
        {1e10f, "1e+10"},
        {-1e-30f, "-1e-30"},
        // Whole numbers about 2^24, where floats stop holding every integer.
        {16777215.0f, "16777215"},
        {16777216.0f, "16777216"},
        {16777218.0f, "16777218"},
        // Halves, rounded to even at the precision that drops them, and
        // roundings that carry into a new decade (9.5 at one digit: "1e+01").
        {0.125f, "0.125"},
        {2.5f, "2.5"},
        {9.5f, "9.5"},
        {999.5f, "999.5"},
        {99999.5f, "99999.5"},
        {1048576.5f, "1048576.5"},
        {9999999.0f, "9999999"},
        // About 2^-63, 2^-64, 2^47 and 2^48, past the reach of 64-bit scaling.
        {0x1p-63f, "1.08420217e-19"},
        {0x1p-64f, "5.42101086e-20"},
        {0x1p47f, "1.40737488e+14"},
        {0x1p48f, "2.81474977e+14"},
        // The ends of the floats: the largest, the smallest normal, the
        // largest and the smallest subnormal.
        {std::numeric_limits<float>::max(), "3.40282347e+38"},
        {std::numeric_limits<float>::min(), "1.17549435e-38"},
        {fromBits(0x007fffffU), "1.17549421e-38"},
        {std::numeric_limits<float>::denorm_min(), "1.40129846e-45"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
        {-std::numeric_limits<float>::quiet_NaN(), "-nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lvc::floatText(c.value), c.nineDigits) << printed(c.value, 9);
        for (int digits = 1; digits <= 9; ++digits) {
            EXPECT_EQ(ours(c.value, digits), printed(c.value, digits))
                << printed(c.value, 9) << " at " << digits;
        }
    }
}

// Bit patterns across every exponent, sign and payload, at every precision;
// then the halves, whose ties the C library rounds to even.
TEST(PrintfFloatTextTest, AgreesWithTheCLibraryAcrossTheFloats) {
    constexpr std::uint64_t kStride = 214013;  // ~20,000 patterns, odd: every low bit
    int wrong = 0;
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32U) && wrong < 10; bits += kStride) {
        const float value = fromBits(static_cast<std::uint32_t>(bits));
        for (int digits = 1; digits <= 9; ++digits) {
            const std::string expected = printed(value, digits);
            if (ours(value, digits) == expected) continue;
            ++wrong;
            ADD_FAILURE() << "bits " << bits << " at " << digits << ": " << expected << " but "
                          << ours(value, digits);
        }
    }
    for (int twice = 0; twice < 40000 && wrong < 10; twice += 7) {
        const float value = static_cast<float>(twice) * 0.5f;
        for (int digits = 1; digits <= 5; ++digits) {
            if (ours(value, digits) == printed(value, digits)) continue;
            ++wrong;
            ADD_FAILURE() << value << " at " << digits << ": " << printed(value, digits) << " but "
                          << ours(value, digits);
        }
    }
}

template <typename T>
std::string streamed(const T& value) {
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << value;
    return os.str();
}

template <typename T>
std::string appended(const T& value) {
    std::string text = "=";
    lvc::appendLinePart(text, value);
    return text.substr(1);
}

TEST(LinePartTest, EachPartReadsAsTheClassicStreamWritesIt) {
    const std::string text = "peer";
    const auto same = [](const auto& value) { EXPECT_EQ(appended(value), streamed(value)); };
    same("walk of ");
    same(text);
    same('x');
    same(static_cast<unsigned char>('y'));
    same(true);
    same(false);
    same(0);
    same(-2147483647 - 1);
    same(std::numeric_limits<long long>::min());
    same(std::numeric_limits<unsigned long long>::max());
    same(std::size_t{591});
    same(static_cast<short>(-7));
    same(231.4f);
    same(1234567.0f);
    same(0.0001f);
    same(-0.0f);
    same(2.5);  // no text of its own: through a stream
    const char* none = nullptr;
    EXPECT_EQ(appended(none), "");
}

}  // namespace
