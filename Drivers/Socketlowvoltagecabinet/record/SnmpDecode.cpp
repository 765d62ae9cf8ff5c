/*
 * Turns one SNMP variable into one field of the sample record. The variable's OID picks the field
 * and its SNMP type picks a conversion rule; a float field then goes through floatValue and a text
 * field through storeText, and a mismatch comes back as a reason. A value is checked before its
 * field is written, so a refusal leaves the record as it was. The functions share no changing
 * state: the record and the flag belong to the caller.
 */
#include "SnmpDecode.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CabinetFields.h"
#include "ClassicNumbers.h"

namespace lvc {
namespace {

// How a value of each SNMP type is turned into a float reading.
enum class FloatRule : std::uint8_t { Ignored, Signed32, Unsigned32, Float32, DecimalText };

// One type can serve both kinds of field: an octet string is parsed as a number for a float field
// and copied as bytes for a text field, while a counter suits float fields alone.
struct TypeRule {
    u_char code;
    FloatRule asFloat;
    bool copiedAsText;
};

// Types absent from this table (IpAddress, Counter64, NULL, OBJECT IDENTIFIER,
// the Opaque-wrapped float 0x78, ...) are ignored by every field.
constexpr TypeRule kTypeRules[] = {
    {ASN_INTEGER, FloatRule::Signed32, false},     {ASN_BIT_STR, FloatRule::Ignored, true},
    {ASN_OCTET_STR, FloatRule::DecimalText, true}, {ASN_COUNTER, FloatRule::Unsigned32, false},
    {ASN_GAUGE, FloatRule::Unsigned32, false},     {ASN_TIMETICKS, FloatRule::Unsigned32, false},
    {ASN_OPAQUE, FloatRule::Ignored, true},        {ASN_NSAP, FloatRule::Ignored, true},
    {ASN_APP_FLOAT, FloatRule::Float32, false},    {ASN_PRIVATE | 4, FloatRule::Ignored, true},
};

const TypeRule* ruleFor(u_char code) {
    for (const TypeRule& rule : kTypeRules)
        if (rule.code == code) return &rule;
    return nullptr;
}

// Past the root the name reads table, entry, column, instance. The length test comes first because
// four components are read; further ones are not looked at.
const CabinetField* fieldFor(const netsnmp_variable_list& var, std::size_t rootLen) {
    if (var.name == nullptr || var.name_length < rootLen + 4) return nullptr;
    const oid* suffix = var.name + rootLen;
    if (suffix[1] != kCabinetEntry || suffix[3] != kCabinetInstance) return nullptr;
    return cabinetFieldAt(suffix[0], suffix[2]);
}

// Must pass before a double is narrowed: converting one beyond float's range is undefined in C++.
// So 1e39 fails here, although it is a finite double.
bool inFloatRange(double value) {
    return std::isfinite(value) && std::fabs(value) <= static_cast<double>(FLT_MAX);
}

// A number written as text: strtod's forms (in the "C" locale), trailing white space allowed,
// nothing else after it (an embedded zero byte included).
DecodeRefusal parseDecimalText(const u_char* bytes, std::size_t len, float& out) {
    // An SNMP string has a length but no terminator; the copy supplies the zero byte that the
    // parser stops at.
    const std::string text(reinterpret_cast<const char*>(bytes), len);
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = lvc::classicStrtod(begin, &end);
    if (end == begin) return DecodeRefusal::NotANumber;
    // Runs to len rather than to the terminator, so bytes behind an embedded zero are not silently
    // dropped. "12.5 " passes, "12.5V" does not.
    for (std::size_t i = static_cast<std::size_t>(end - begin); i < len; ++i)
        if (text[i] == '\0' || !lvc::classicIsSpace(static_cast<unsigned char>(text[i])))
            return DecodeRefusal::NotANumber;
    if (!inFloatRange(value)) return DecodeRefusal::OutOfRange;
    out = static_cast<float>(value);
    return DecodeRefusal::None;
}

bool readLong(const netsnmp_variable_list& var, long& out) {
    if (var.val.integer == nullptr || var.val_len < sizeof(long)) return false;
    std::memcpy(&out, var.val.integer, sizeof(long));
    return true;
}

DecodeRefusal floatValue(const netsnmp_variable_list& var, FloatRule rule, float& out) {
    long integer = 0;
    switch (rule) {
    case FloatRule::Signed32:
        if (!readLong(var, integer)) return DecodeRefusal::NoValue;
        // Takes the low 32 bits whatever the width of long: with a 64-bit long, 4294967295 becomes
        // -1 here but stays positive under the unsigned rule. A float has 24 significant bits, so
        // 16777217 is stored as 16777216.
        out = static_cast<float>(static_cast<std::int32_t>(integer));
        return DecodeRefusal::None;
    case FloatRule::Unsigned32:
        if (!readLong(var, integer)) return DecodeRefusal::NoValue;
        out = static_cast<float>(static_cast<std::uint32_t>(integer));
        return DecodeRefusal::None;
    case FloatRule::Float32: {
        if (var.val.floatVal == nullptr || var.val_len < sizeof(float))
            return DecodeRefusal::NoValue;
        float value = 0.0f;
        std::memcpy(&value, var.val.floatVal, sizeof(float));
        if (!inFloatRange(value)) return DecodeRefusal::OutOfRange;
        out = value;
        return DecodeRefusal::None;
    }
    case FloatRule::DecimalText:
        if (var.val.string == nullptr) return DecodeRefusal::NoValue;
        return parseDecimalText(var.val.string, var.val_len, out);
    case FloatRule::Ignored:
        break;
    }
    return DecodeRefusal::TypeNotTaken;
}

// The field always ends in at least one zero byte, so it reads as a C string.
bool storeText(const netsnmp_variable_list& var, unsigned char* field) {
    if (var.val.string == nullptr && var.val_len != 0) return false;
    // Clearing all 48 bytes first removes the tail of a longer earlier text. At most 47 are then
    // copied, so a 60-byte value loses its last 13.
    std::memset(field, 0, kCabinetTextSize);
    if (var.val.string != nullptr) {
        const std::size_t n =
            var.val_len < kCabinetTextSize - 1 ? var.val_len : kCabinetTextSize - 1;
        std::memcpy(field, var.val.string, n);
    }
    return true;
}

DecodeResult refused(DecodeDetail* detail, DecodeRefusal why) {
    if (detail != nullptr) detail->refusal = why;
    return DecodeResult::Refused;
}

}  // namespace

DecodeResult decodeVariable(const netsnmp_variable_list& var, std::size_t rootLen,
                            lowvoltagecabinet_Data_t& work, bool& decoded, DecodeDetail* detail) {
    if (detail != nullptr) *detail = DecodeDetail{};
    const CabinetField* field = fieldFor(var, rootLen);
    if (field == nullptr) return DecodeResult::Unrecognised;
    // Set before the type is checked, so that a refusal also tells which field it concerns.
    if (detail != nullptr) detail->field = static_cast<std::size_t>(field - kCabinetFields.data());
    const TypeRule* rule = ruleFor(var.type);
    if (rule == nullptr) return refused(detail, DecodeRefusal::TypeNotTaken);

    unsigned char* target = reinterpret_cast<unsigned char*>(&work) + field->offset;
    if (field->kind == CabinetFieldKind::Float) {
        float value = 0.0f;
        const DecodeRefusal why = floatValue(var, rule->asFloat, value);
        if (why != DecodeRefusal::None) return refused(detail, why);
        std::memcpy(target, &value, sizeof(float));
    } else {
        if (!rule->copiedAsText) return refused(detail, DecodeRefusal::TypeNotTaken);
        if (!storeText(var, target)) return refused(detail, DecodeRefusal::NoValue);
    }
    decoded = true;
    return DecodeResult::Stored;
}

}  // namespace lvc
