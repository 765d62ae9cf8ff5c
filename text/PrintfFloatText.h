// A float as "%.<P>g" (P from 1 to 9) writes the float widened to double, in
// the C locale's form, computed here from the float's bits: no stream, no
// locale and no C library formatting per value. The checks write two of these
// per signal and round, and a stream built for each cost more than the walk.
//
// The float's exact value m * 2^e is scaled by 10^k into a whole number of P
// digits with a small fixed-size big number, then rounded to nearest, ties to
// even, as the C library rounds in its default rounding mode.
//
// Why not {fmt}, which writes the same text ("{:.9g}" of the double): it gave
// the C library's text for every float tried, at every precision, in Debian
// 12's 9.1 and the controller's 7.1.3 alike, but a number costs about nine
// times as much. Nine significant digits of a cabinet's readings took 2,674
// instructions a number with 7.1.3 under qemu-arm (2,241 with a compiled
// format string) against 278 here, and 97 ns against 12 ns natively with
// 9.1. A round whose 73 readings all moved would spend some 195,000
// instructions on its value texts on the controller, over four times the
// 15 % (about 45,000) that limits may add to a bulk round of about 300,000;
// in process a mode 5 round of moving readings went from 5.8 to 19.7 us. The
// checks keep each text beside the bits it was written from, which hides the
// cost only while the readings stay the same.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace lvc {
namespace printf_float_detail {

constexpr int kMaxDigits = 9;
constexpr std::uint32_t kPowersOfTen[] = {1U,      10U,      100U,      1000U,      10000U,
                                          100000U, 1000000U, 10000000U, 100000000U, 1000000000U};
static_assert(sizeof(kPowersOfTen) / sizeof(kPowersOfTen[0]) == kMaxDigits + 1, "10^0 to 10^9");

// Enough 32-bit limbs for the largest product: the smallest subnormal
// (2^-149, 24-bit mantissa) scaled by 10^53 is below 2^201.
constexpr int kLimbs = 8;

// An unsigned whole number of kLimbs 32-bit limbs, least significant first.
struct Limbs {
    std::uint32_t limb[kLimbs] = {};

    void multiplyBy(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& l : limb) {
            const std::uint64_t product = static_cast<std::uint64_t>(l) * factor + carry;
            l = static_cast<std::uint32_t>(product);
            carry = product >> 32U;
        }
    }
    void multiplyByPowerOfTen(int power) {
        for (; power >= 8; power -= 8) multiplyBy(kPowersOfTen[8]);
        if (power > 0) multiplyBy(kPowersOfTen[power]);
    }
    // The remainder of the division by `divisor`.
    std::uint32_t divideBy(std::uint32_t divisor) {
        std::uint64_t rest = 0;
        for (int i = kLimbs - 1; i >= 0; --i) {
            const std::uint64_t part = (rest << 32U) | limb[i];
            limb[i] = static_cast<std::uint32_t>(part / divisor);
            rest = part % divisor;
        }
        return static_cast<std::uint32_t>(rest);
    }
    // True when any bit below `bits` is set.
    bool anyBitBelow(int bits) const {
        for (int i = 0; i < kLimbs && bits > 0; ++i, bits -= 32) {
            const std::uint32_t mask =
                bits >= 32 ? ~0U : ((1U << static_cast<unsigned>(bits)) - 1U);
            if ((limb[i] & mask) != 0) return true;
        }
        return false;
    }
    bool bit(int index) const {
        return ((limb[index / 32] >> static_cast<unsigned>(index % 32)) & 1U) != 0;
    }
    void shiftRight(int bits) {
        const int whole = bits / 32;
        const unsigned part = static_cast<unsigned>(bits % 32);
        for (int i = 0; i < kLimbs; ++i) {
            const int from = i + whole;
            std::uint32_t value = from < kLimbs ? limb[from] >> part : 0U;
            if (part != 0 && from + 1 < kLimbs) value |= limb[from + 1] << (32U - part);
            limb[i] = value;
        }
    }
    void shiftLeft(int bits) {
        const int whole = bits / 32;
        const unsigned part = static_cast<unsigned>(bits % 32);
        for (int i = kLimbs - 1; i >= 0; --i) {
            const int from = i - whole;
            std::uint32_t value = from >= 0 ? limb[from] << part : 0U;
            if (part != 0 && from - 1 >= 0) value |= limb[from - 1] >> (32U - part);
            limb[i] = value;
        }
    }
    // The low 64 bits: the scaled value always fits them.
    std::uint64_t low() const { return (static_cast<std::uint64_t>(limb[1]) << 32U) | limb[0]; }
};

// How the dropped part of a scaled value compares with one half.
enum class Dropped { BelowHalf, Half, AboveHalf };

struct Scaled {
    std::uint64_t whole;
    Dropped dropped;
};

constexpr std::uint64_t kPowersOfTen64[] = {
    1ULL,           10ULL,           100ULL,          1000ULL,      10000ULL,
    100000ULL,      1000000ULL,      10000000ULL,     100000000ULL, 1000000000ULL,
    10000000000ULL, 100000000000ULL, 1000000000000ULL};
// A 24-bit mantissa times 10^12 still fits 64 bits.
constexpr int kMaxShortPower = 12;
static_assert(sizeof(kPowersOfTen64) / sizeof(kPowersOfTen64[0]) == kMaxShortPower + 1,
              "10^0 to 10^12");
static_assert(0xffffffULL <= ~0ULL / kPowersOfTen64[kMaxShortPower], "fits 64 bits");

inline Dropped droppedOf(bool firstDroppedIsHalf, bool restNonZero) {
    if (!firstDroppedIsHalf) return Dropped::BelowHalf;
    return restNonZero ? Dropped::AboveHalf : Dropped::Half;
}

// Numbers from about 1e-4 to 1e9, which %g writes without an exponent at any
// precision: m * 10^k and the shift fit 64 bits. False when they do not, for
// the general way below.
inline bool scaleShort(std::uint32_t mantissa, int exponent, int k, Scaled& scaled) {
    if (k < 0 || k > kMaxShortPower || exponent < -63 || exponent > 24) return false;
    const std::uint64_t n = mantissa * kPowersOfTen64[k];
    if (exponent >= 0) {
        // Below 10^10 (the estimate is at most one low): no bit is lost.
        scaled = {n << static_cast<unsigned>(exponent), Dropped::BelowHalf};
        return scaled.whole >> static_cast<unsigned>(exponent) == n;
    }
    const auto bits = static_cast<unsigned>(-exponent);
    const std::uint64_t half = 1ULL << (bits - 1U);
    const std::uint64_t rest = n & ((half << 1U) - 1U);
    scaled = {n >> bits, droppedOf((rest & half) != 0, (rest & (half - 1U)) != 0)};
    return true;
}

// floor(m * 2^e * 10^k) and how what it dropped compares with one half.
inline Scaled scale(std::uint32_t mantissa, int exponent, int k) {
    Scaled scaled{};
    if (scaleShort(mantissa, exponent, k, scaled)) return scaled;
    Limbs n;
    n.limb[0] = mantissa;
    if (k >= 0) {
        n.multiplyByPowerOfTen(k);
        if (exponent >= 0) {
            n.shiftLeft(exponent);
            return {n.low(), Dropped::BelowHalf};
        }
        const int bits = -exponent;
        const bool roundBit = n.bit(bits - 1);
        const bool sticky = n.anyBitBelow(bits - 1);
        n.shiftRight(bits);
        return {n.low(),
                !roundBit ? Dropped::BelowHalf : (sticky ? Dropped::AboveHalf : Dropped::Half)};
    }
    // Scaling down: the whole part of m * 2^e first, then of that over 10^-k;
    // bits dropped on the way count as more than nothing, never as a half.
    bool sticky = false;
    if (exponent >= 0) {
        n.shiftLeft(exponent);
    } else {
        sticky = n.anyBitBelow(-exponent);
        n.shiftRight(-exponent);
    }
    int down = -k;
    for (; down > 9; down -= 9) sticky = n.divideBy(kPowersOfTen[9]) != 0 || sticky;
    sticky = n.divideBy(kPowersOfTen[down - 1]) != 0 || sticky;
    const std::uint32_t roundDigit = n.divideBy(10U);
    const Dropped dropped = roundDigit < 5U   ? Dropped::BelowHalf
                            : roundDigit > 5U ? Dropped::AboveHalf
                            : sticky          ? Dropped::AboveHalf
                                              : Dropped::Half;
    return {n.low(), dropped};
}

// floor(log10(2^p)) for the p of floats, exact over |p| < 1000.
constexpr int floorLog10OfPowerOfTwo(int p) { return (p * 78913) >> 18; }
static_assert(floorLog10OfPowerOfTwo(3) == 0 && floorLog10OfPowerOfTwo(4) == 1 &&
                  floorLog10OfPowerOfTwo(-1) == -1 && floorLog10OfPowerOfTwo(-149) == -45 &&
                  floorLog10OfPowerOfTwo(127) == 38,
              "the estimate of the decimal exponent");

// Of a mantissa, never zero.
inline int bitLength(std::uint32_t v) { return 32 - __builtin_clz(v); }

// "00" to "99", so that digits go two at a time.
constexpr char kDigitPairs[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546"
    "4748495051525354555657585960616263646566676869707172737475767778798081828384858687888990919293"
    "949596979899";
static_assert(sizeof(kDigitPairs) == 201, "100 pairs and the terminating zero");

// Writes the `count` digits of `digits`, leading zeros included.
inline void writeDigits(char* out, std::uint32_t digits, int count) {
    int i = count;
    for (; i >= 2; i -= 2) {
        const std::size_t pair = digits % 100U;
        digits /= 100U;
        out[i - 2] = kDigitPairs[2 * pair];
        out[i - 1] = kDigitPairs[2 * pair + 1];
    }
    if (i == 1) out[0] = static_cast<char>('0' + digits % 10U);
}

// A float's significant decimal digits at a precision: `digits`, a whole
// number of `precision` digits, times 10^(decimalExponent - precision + 1).
struct Rounded {
    std::uint32_t digits;
    int decimalExponent;
};

// m * 2^e (m not zero) rounded to `p` significant digits, to nearest, ties
// to even.
inline Rounded roundToDigits(std::uint32_t mantissa, int exponent, int p) {
    // The decimal exponent is the estimate or one more.
    int decimalExponent = floorLog10OfPowerOfTwo(exponent + bitLength(mantissa) - 1);
    Scaled scaled = scale(mantissa, exponent, p - 1 - decimalExponent);
    if (scaled.whole >= kPowersOfTen[p]) {
        ++decimalExponent;
        scaled = scale(mantissa, exponent, p - 1 - decimalExponent);
    }
    auto rounded = static_cast<std::uint32_t>(scaled.whole);
    if (scaled.dropped == Dropped::AboveHalf ||
        (scaled.dropped == Dropped::Half && (rounded & 1U) != 0)) {
        ++rounded;
    }
    if (rounded == kPowersOfTen[p]) {
        rounded = kPowersOfTen[p - 1];
        ++decimalExponent;
    }
    return {rounded, decimalExponent};
}

inline char* copyText(char* w, const char* from, int count) {
    std::memcpy(w, from, static_cast<std::size_t>(count));
    return w + count;
}

// The `kept` digits of `digitText` without an exponent: "0.00123", "12.5", "230".
inline char* writePlain(char* w, const char* digitText, int kept, int decimalExponent) {
    if (decimalExponent < 0) {
        *w++ = '0';
        *w++ = '.';
        for (int zero = -decimalExponent - 1; zero > 0; --zero) *w++ = '0';
        return copyText(w, digitText, kept);
    }
    const int whole = decimalExponent + 1;
    w = copyText(w, digitText, whole);
    if (kept > whole) {
        *w++ = '.';
        w = copyText(w, digitText + whole, kept - whole);
    }
    return w;
}

// The same with an exponent: "1.5e-07", "1e+20".
inline char* writeWithExponent(char* w, const char* digitText, int kept, int decimalExponent) {
    *w++ = digitText[0];
    if (kept > 1) {
        *w++ = '.';
        w = copyText(w, digitText + 1, kept - 1);
    }
    *w++ = 'e';
    *w++ = decimalExponent < 0 ? '-' : '+';
    const int magnitude = decimalExponent < 0 ? -decimalExponent : decimalExponent;
    // Floats reach 10^38 and 10^-45: two digits, as the C library writes at least.
    *w++ = static_cast<char>('0' + magnitude / 10);
    *w++ = static_cast<char>('0' + magnitude % 10);
    return w;
}

}  // namespace printf_float_detail

// The longest text: "-0.000123456789" or "-1.23456789e-45".
constexpr std::size_t kPrintfFloatMaxLength = 16;

// Writes the text to `text` (kPrintfFloatMaxLength bytes at least); returns its end.
inline char* writePrintfFloat(char* text, float value, int digits) {
    namespace d = printf_float_detail;
    const int p = digits < 1 ? 1 : (digits > d::kMaxDigits ? d::kMaxDigits : digits);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char* w = text;
    if ((bits >> 31U) != 0) *w++ = '-';
    const std::uint32_t biased = (bits >> 23U) & 0xffU;
    const std::uint32_t fraction = bits & 0x7fffffU;
    if (biased == 0xffU || (biased == 0 && fraction == 0)) {
        const char* word = biased == 0 ? "0" : (fraction != 0 ? "nan" : "inf");
        for (; *word != '\0'; ++word) *w++ = *word;
        return w;
    }
    const std::uint32_t mantissa = biased == 0 ? fraction : (fraction | 0x800000U);
    const int exponent = biased == 0 ? -149 : static_cast<int>(biased) - 150;
    const d::Rounded rounded = d::roundToDigits(mantissa, exponent, p);

    char digitText[d::kMaxDigits];
    d::writeDigits(digitText, rounded.digits, p);
    int kept = p;
    while (kept > 1 && digitText[kept - 1] == '0') --kept;
    // %g: plain from 1e-4 up to below 10^P, with an exponent otherwise.
    if (rounded.decimalExponent >= -4 && rounded.decimalExponent < p)
        return d::writePlain(w, digitText, kept, rounded.decimalExponent);
    return d::writeWithExponent(w, digitText, kept, rounded.decimalExponent);
}

// Appends `value` as "%.<digits>g" writes the float widened to double in the
// C locale; at nine digits "231.399994", "1.00000002e+20", "-0", "inf",
// "-nan". `digits` outside 1 to 9 counts as the nearest of them.
inline void appendPrintfFloat(std::string& out, float value, int digits) {
    char text[kPrintfFloatMaxLength];
    const char* end = writePrintfFloat(text, value, digits);
    out.append(text, static_cast<std::size_t>(end - text));
}

}  // namespace lvc
