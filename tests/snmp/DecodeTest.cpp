// The decoding of one variable into the working copy, case by case.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CabinetFields.h"
#include "SnmpDecode.h"

namespace {

using lvc::CabinetField;
using lvc::CabinetFieldKind;
using lvc::DecodeDetail;
using lvc::DecodeRefusal;
using lvc::DecodeResult;
using lvc::decodeVariable;
using lvc::kCabinetEntry;
using lvc::kCabinetFields;
using lvc::kCabinetInstance;

// Builds net-snmp variables by hand, passes them to decodeVariable and checks the record's bytes,
// the result, the decoded flag and the reported detail. A Variable describes what to hand over;
// decode() appends its suffix to kRoot, wraps it in a netsnmp_variable_list and makes the call.
// The table-driven tests give every row a fresh record, so rows do not depend on one another. The
// main table compares the whole record with a copy patched only at the expected field, which
// catches a stray write as well as a missing one.
constexpr oid kRoot[] = {1, 3, 6, 1, 4, 1, 2011, 6, 178, 1, 1, 9, 12};
constexpr std::size_t kRootLen = sizeof(kRoot) / sizeof(kRoot[0]);
// Not zero, so that a text field's zero padding has to be written to show up. Bytes outside the
// expected field must still hold this value after the call.
constexpr unsigned char kFill = 0xA5;

// net-snmp keeps integers of every width as a C long (32 bits on ARMv7).
std::string longBytes(long long value) {
    // On a 32-bit long the Counter32 maximum, 4294967295, keeps only its bit pattern and becomes
    // -1. The row for it still expects 4294967296.0f, so it passes there only if the decoder reads
    // counters as unsigned.
    const long v = static_cast<long>(value);
    // The bytes are in host order and the length is sizeof(long), which is what makes the two-byte
    // value in "INTEGER too short" too short on both widths.
    return std::string(reinterpret_cast<const char*>(&v), sizeof(v));
}
// Used on both sides of a row: as the input of the ASN_APP_FLOAT cases and, through f(), as the
// bytes expected in a float field.
std::string floatBytes(float v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof(v));
}
// The length is passed in because a literal converted straight to std::string ends at its first
// zero byte: text("12.5\0", 5) keeps five bytes, where the bare literal would give four.
std::string text(const char* s, std::size_t n) { return std::string(s, n); }
// Pads to the full width of a text field. The argument must not exceed 48 bytes, or the unsigned
// subtraction wraps and the string constructor throws. Expected texts hold at most 47 bytes, so at
// least one zero follows them.
std::string text48(const std::string& s) { return s + std::string(48 - s.size(), '\0'); }

// A variable as net-snmp hands it over: its name, type, value and length.
struct Variable {
    // Ordered as table, entry, column, instance: {1, 1, 2, 4112} leads to tab1_col2.
    std::vector<oid> suffix;  // after the root
    u_char type;
    std::string value;
    // False makes decode() pass a null pointer, which is a different case from an empty value with
    // a valid pointer.
    bool hasValue = true;
    // Kept apart from the value so that a row can announce bytes that are not there, such as a
    // null pointer with length 5.
    std::size_t length = std::string::npos;  // npos: the value's size
};

// A row of the main table. For Refused and Unrecognised the last two members are not read, and the
// test demands an untouched record instead.
struct Case {
    const char* what;
    Variable var;
    DecodeResult result;
    std::size_t offset;    // field expected to change (Stored only)
    std::string expected;  // its new bytes
};

// The variable points into the local name and value, so it is valid only during the call. Passing
// no detail also exercises the decoder's null default.
DecodeResult decode(const Variable& v, lowvoltagecabinet_Data_t& work, bool& decoded,
                    DecodeDetail* detail = nullptr) {
    std::vector<oid> name(kRoot, kRoot + kRootLen);
    name.insert(name.end(), v.suffix.begin(), v.suffix.end());
    std::string value = v.value;
    // Zeroes the members that are not set below, so the variable is a list of one with no
    // successor.
    netsnmp_variable_list var{};
    var.name = name.data();
    var.name_length = name.size();
    var.type = v.type;
    // An empty string still has an addressable first element, so "text empty" arrives as a valid
    // pointer with length 0. Only hasValue == false yields null.
    var.val.string = v.hasValue ? reinterpret_cast<u_char*>(&value[0]) : nullptr;
    // For "no value, length 0" and "no value, length 5" the value is empty either way; the
    // explicit length alone decides whether the row expects an empty text stored or a refusal.
    var.val_len = v.length == std::string::npos ? value.size() : v.length;
    return decodeVariable(var, kRootLen, work, decoded, detail);
}

// Offsets of the float field and the text field that most rows aim at. They belong with kFloatOid
// and kTextOid below: changing a suffix without its offset makes the Stored rows fail.
const std::size_t kCol2 = offsetof(lowvoltagecabinet_Data_t, tab1_col2);
const std::size_t kCol5 = offsetof(lowvoltagecabinet_Data_t, tab1_col5);
// These vectors are built at start-up in order of definition, and kCases copies them, so they must
// stay above that table.
const std::vector<oid> kFloatOid{1, 1, 2, 4112};
const std::vector<oid> kTextOid{1, 1, 5, 4112};

std::string f(float v) { return floatBytes(v); }

// One case per line, so the table reads as a table.
// clang-format off
const Case kCases[] = {
    // matching
    {"INTEGER -5", {kFloatOid, ASN_INTEGER, longBytes(-5)}, DecodeResult::Stored, kCol2, f(-5.0f)},
    {"one component more", {{1, 1, 2, 4112, 9}, ASN_INTEGER, longBytes(-5)}, DecodeResult::Stored, kCol2, f(-5.0f)},
    {"three components", {{1, 1, 2}, ASN_INTEGER, longBytes(1)}, DecodeResult::Unrecognised, 0, ""},
    {"instance 4113", {{1, 1, 2, 4113}, ASN_INTEGER, longBytes(1)}, DecodeResult::Unrecognised, 0, ""},
    {"entry 2", {{1, 2, 2, 4112}, ASN_INTEGER, longBytes(1)}, DecodeResult::Unrecognised, 0, ""},
    {"table 3", {{3, 1, 2, 4112}, ASN_INTEGER, longBytes(1)}, DecodeResult::Unrecognised, 0, ""},
    {"table 1 column 34", {{1, 1, 34, 4112}, ASN_INTEGER, longBytes(1)}, DecodeResult::Unrecognised, 0, ""},
    {"table 2 column 18", {{2, 1, 18, 4112}, ASN_INTEGER, longBytes(1)}, DecodeResult::Unrecognised, 0, ""},
    {"last float", {{2, 1, 21, 4112}, ASN_GAUGE, longBytes(7)}, DecodeResult::Stored,
     offsetof(lowvoltagecabinet_Data_t, tab2_col21), f(7.0f)},
    {"last text", {{2, 1, 2, 4112}, ASN_OCTET_STR, "F1"}, DecodeResult::Stored,
     offsetof(lowvoltagecabinet_Data_t, tab2_col2), text48("F1")},
    // integers
    {"INTEGER 2^24+1 rounds", {kFloatOid, ASN_INTEGER, longBytes(16777217)}, DecodeResult::Stored, kCol2, f(16777216.0f)},
    {"INTEGER minimum", {kFloatOid, ASN_INTEGER, longBytes(-2147483648L)}, DecodeResult::Stored, kCol2, f(-2147483648.0f)},
    {"Counter32 maximum", {kFloatOid, ASN_COUNTER, longBytes(4294967295L)}, DecodeResult::Stored, kCol2, f(4294967296.0f)},
    {"Gauge32", {kFloatOid, ASN_GAUGE, longBytes(125)}, DecodeResult::Stored, kCol2, f(125.0f)},
    {"TimeTicks", {kFloatOid, ASN_TIMETICKS, longBytes(3000000000L)}, DecodeResult::Stored, kCol2, f(3000000000.0f)},
    {"INTEGER without value", {kFloatOid, ASN_INTEGER, "", false, sizeof(long)}, DecodeResult::Refused, 0, ""},
    {"INTEGER too short", {kFloatOid, ASN_INTEGER, "\x01\x02", true}, DecodeResult::Refused, 0, ""},
    // application tag 8
    {"float largest", {kFloatOid, ASN_APP_FLOAT, floatBytes(FLT_MAX)}, DecodeResult::Stored, kCol2, f(FLT_MAX)},
    {"float -3e38", {kFloatOid, ASN_APP_FLOAT, floatBytes(-3.0e38f)}, DecodeResult::Stored, kCol2, f(-3.0e38f)},
    {"float +inf", {kFloatOid, ASN_APP_FLOAT, floatBytes(std::numeric_limits<float>::infinity())}, DecodeResult::Refused, 0, ""},
    {"float NaN", {kFloatOid, ASN_APP_FLOAT, floatBytes(std::numeric_limits<float>::quiet_NaN())}, DecodeResult::Refused, 0, ""},
    {"float without value", {kFloatOid, ASN_APP_FLOAT, "", false, 4}, DecodeResult::Refused, 0, ""},
    // numbers as text
    {"text 12.5", {kFloatOid, ASN_OCTET_STR, "12.5"}, DecodeResult::Stored, kCol2, f(12.5f)},
    {"text with blanks", {kFloatOid, ASN_OCTET_STR, " 12.5 "}, DecodeResult::Stored, kCol2, f(12.5f)},
    {"text with line feed", {kFloatOid, ASN_OCTET_STR, "12.5\n"}, DecodeResult::Stored, kCol2, f(12.5f)},
    {"text hexadecimal", {kFloatOid, ASN_OCTET_STR, "0x10"}, DecodeResult::Stored, kCol2, f(16.0f)},
    {"text too small", {kFloatOid, ASN_OCTET_STR, "1e-50"}, DecodeResult::Stored, kCol2, f(0.0f)},
    {"text negative", {kFloatOid, ASN_OCTET_STR, "-3.5"}, DecodeResult::Stored, kCol2, f(-3.5f)},
    {"text empty", {kFloatOid, ASN_OCTET_STR, ""}, DecodeResult::Refused, 0, ""},
    {"text blanks only", {kFloatOid, ASN_OCTET_STR, "   "}, DecodeResult::Refused, 0, ""},
    {"text abc", {kFloatOid, ASN_OCTET_STR, "abc"}, DecodeResult::Refused, 0, ""},
    {"text 12.5x", {kFloatOid, ASN_OCTET_STR, "12.5x"}, DecodeResult::Refused, 0, ""},
    {"text inf", {kFloatOid, ASN_OCTET_STR, "inf"}, DecodeResult::Refused, 0, ""},
    {"text nan", {kFloatOid, ASN_OCTET_STR, "nan"}, DecodeResult::Refused, 0, ""},
    {"text 1e39", {kFloatOid, ASN_OCTET_STR, "1e39"}, DecodeResult::Refused, 0, ""},
    {"text -1e39", {kFloatOid, ASN_OCTET_STR, "-1e39"}, DecodeResult::Refused, 0, ""},
    {"text with zero byte", {kFloatOid, ASN_OCTET_STR, text("12.5\0", 5)}, DecodeResult::Refused, 0, ""},
    {"text without value", {kFloatOid, ASN_OCTET_STR, "", false, 0}, DecodeResult::Refused, 0, ""},
    // types a float field ignores
    {"Counter64", {kFloatOid, ASN_COUNTER64, std::string(16, '\1')}, DecodeResult::Refused, 0, ""},
    {"IpAddress", {kFloatOid, ASN_IPADDRESS, text("\x7f\0\0\x01", 4)}, DecodeResult::Refused, 0, ""},
    {"Opaque", {kFloatOid, ASN_OPAQUE, "12"}, DecodeResult::Refused, 0, ""},
    {"Opaque float 0x78", {kFloatOid, ASN_OPAQUE_FLOAT, floatBytes(1.0f)}, DecodeResult::Refused, 0, ""},
    {"NULL", {kFloatOid, ASN_NULL, "", false, 0}, DecodeResult::Refused, 0, ""},
    // text fields
    {"text AB", {kTextOid, ASN_OCTET_STR, "AB"}, DecodeResult::Stored, kCol5, text48("AB")},
    {"text of 47 bytes", {kTextOid, ASN_OCTET_STR, std::string(47, 'x')}, DecodeResult::Stored, kCol5, text48(std::string(47, 'x'))},
    {"text of 48 bytes", {kTextOid, ASN_OCTET_STR, std::string(48, 'y')}, DecodeResult::Stored, kCol5, text48(std::string(47, 'y'))},
    {"text of 100 bytes", {kTextOid, ASN_OCTET_STR, std::string(100, 'z')}, DecodeResult::Stored, kCol5, text48(std::string(47, 'z'))},
    {"text with zero byte inside", {kTextOid, ASN_OCTET_STR, text("A\0B", 3)}, DecodeResult::Stored, kCol5, text48(text("A\0B", 3))},
    {"empty text", {kTextOid, ASN_OCTET_STR, ""}, DecodeResult::Stored, kCol5, text48("")},
    {"no value, length 0", {kTextOid, ASN_OCTET_STR, "", false, 0}, DecodeResult::Stored, kCol5, text48("")},
    {"no value, length 5", {kTextOid, ASN_OCTET_STR, "", false, 5}, DecodeResult::Refused, 0, ""},
    {"BIT STRING", {kTextOid, ASN_BIT_STR, "\x03\x80"}, DecodeResult::Stored, kCol5, text48("\x03\x80")},
    {"Opaque text", {kTextOid, ASN_OPAQUE, "op"}, DecodeResult::Stored, kCol5, text48("op")},
    {"NsapAddress", {kTextOid, ASN_NSAP, "ns"}, DecodeResult::Stored, kCol5, text48("ns")},
    {"private tag 4", {kTextOid, ASN_PRIVATE | 4, "pv"}, DecodeResult::Stored, kCol5, text48("pv")},
    {"INTEGER into text", {kTextOid, ASN_INTEGER, longBytes(5)}, DecodeResult::Refused, 0, ""},
    {"IpAddress into text", {kTextOid, ASN_IPADDRESS, text("\x7f\0\0\x01", 4)}, DecodeResult::Refused, 0, ""},
};
// clang-format on

TEST(DecodeVariable, CasesFromTheTypeRules) {
    for (const Case& c : kCases) {
        // All rows share the checks below, so the label is what tells which row failed.
        SCOPED_TRACE(c.what);
        lowvoltagecabinet_Data_t work;
        std::memset(&work, kFill, sizeof(work));
        // Turns into the expected record: a Stored row patches one field of it below, and for the
        // other results it stays all fill.
        lowvoltagecabinet_Data_t before = work;
        // Starts lowered, so the check after the call shows that Stored raises the flag and that
        // the other two results leave it alone.
        bool decoded = false;

        EXPECT_EQ(decode(c.var, work, decoded), c.result);
        EXPECT_EQ(decoded, c.result == DecodeResult::Stored);
        if (c.result == DecodeResult::Stored) {
            // For "text AB" this writes 48 bytes, A, B and 46 zeros, so the padding is checked
            // along with the text. For "INTEGER -5" it writes just the four bytes of -5.0f.
            std::memcpy(reinterpret_cast<unsigned char*>(&before) + c.offset, c.expected.data(),
                        c.expected.size());
        }
        // Exactly the expected field changed, to exactly the expected bytes.
        EXPECT_EQ(std::memcmp(&work, &before, sizeof(work)), 0);
        // The memcmp above only says that the records differ. Comparing the field as strings makes
        // a failure print the bytes found and expected.
        if (c.result == DecodeResult::Stored) {
            EXPECT_EQ(
                std::string(reinterpret_cast<const char*>(&work) + c.offset, c.expected.size()),
                c.expected);
        }
    }
}

// The flag adds up over several calls on one record. Starting from true, neither a refused nor an
// unrecognised variable may reset it, or a later bad variable would hide an earlier stored one.
TEST(DecodeVariable, RefusalNeverLowersTheFlag) {
    lowvoltagecabinet_Data_t work{};
    bool decoded = true;
    EXPECT_EQ(decode({kFloatOid, ASN_OCTET_STR, "abc"}, work, decoded), DecodeResult::Refused);
    // Column 4 of table 1 is not a known variable, while its value is one that a float field would
    // take. The result therefore comes from the name alone.
    EXPECT_EQ(decode({{1, 1, 4, 4112}, ASN_INTEGER, longBytes(1)}, work, decoded),
              DecodeResult::Unrecognised);
    EXPECT_TRUE(decoded);
}

// Holds only what the detail should say. The loop drops decode()'s return value, and the bytes
// written are left to the main table.
struct ReasonCase {
    const char* what;
    Variable var;
    // Compared as text with the name in kCabinetFields, so the rows do not depend on the order of
    // that table.
    const char* field;  // nullptr: not a known variable
    // None is expected both for a stored value and for an unknown variable; the field is what
    // tells those two apart.
    DecodeRefusal refusal;
};

// What the walk report is told: the field, and why a value was refused.
TEST(DecodeVariable, DetailNamesTheFieldAndTheReason) {
    // clang-format off
    const ReasonCase cases[] = {
        {"stored", {kFloatOid, ASN_INTEGER, longBytes(3)}, "tab1_col2", DecodeRefusal::None},
        {"stored text", {{2, 1, 2, 4112}, ASN_OCTET_STR, "F1"}, "tab2_col2", DecodeRefusal::None},
        {"unknown column", {{1, 1, 4, 4112}, ASN_INTEGER, longBytes(1)}, nullptr, DecodeRefusal::None},
        {"IpAddress", {kFloatOid, ASN_IPADDRESS, text("\x7f\0\0\x01", 4)}, "tab1_col2", DecodeRefusal::TypeNotTaken},
        {"Opaque into a float", {kFloatOid, ASN_OPAQUE, "12"}, "tab1_col2", DecodeRefusal::TypeNotTaken},
        {"INTEGER into a text", {kTextOid, ASN_INTEGER, longBytes(5)}, "tab1_col5", DecodeRefusal::TypeNotTaken},
        {"text abc", {kFloatOid, ASN_OCTET_STR, "abc"}, "tab1_col2", DecodeRefusal::NotANumber},
        {"text 12.5x", {kFloatOid, ASN_OCTET_STR, "12.5x"}, "tab1_col2", DecodeRefusal::NotANumber},
        {"text empty", {kFloatOid, ASN_OCTET_STR, ""}, "tab1_col2", DecodeRefusal::NotANumber},
        {"text 1e39", {kFloatOid, ASN_OCTET_STR, "1e39"}, "tab1_col2", DecodeRefusal::OutOfRange},
        {"text inf", {kFloatOid, ASN_OCTET_STR, "inf"}, "tab1_col2", DecodeRefusal::OutOfRange},
        {"float NaN", {kFloatOid, ASN_APP_FLOAT, floatBytes(std::numeric_limits<float>::quiet_NaN())}, "tab1_col2", DecodeRefusal::OutOfRange},
        {"INTEGER without value", {kFloatOid, ASN_INTEGER, "", false, sizeof(long)}, "tab1_col2", DecodeRefusal::NoValue},
        {"text without value, length 5", {kTextOid, ASN_OCTET_STR, "", false, 5}, "tab1_col5", DecodeRefusal::NoValue},
    };
    // clang-format on
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.what);
        lowvoltagecabinet_Data_t work{};
        bool decoded = false;
        DecodeDetail detail;
        // Starts at something other than None, so the stored and unknown rows fail if the decoder
        // fills in a reason only when it refuses.
        detail.refusal = DecodeRefusal::NoValue;  // overwritten
        decode(c.var, work, decoded, &detail);
        if (c.field == nullptr) {
            EXPECT_EQ(detail.field, DecodeDetail::kNoField);
        } else {
            // Must stop the test rather than merely report: the next line uses the index, and
            // kNoField or another bad value would reach beyond the table.
            ASSERT_LT(detail.field, kCabinetFields.size());
            EXPECT_STREQ(kCabinetFields[detail.field].name, c.field);
        }
        // The casts make a failure print plain numbers.
        EXPECT_EQ(static_cast<int>(detail.refusal), static_cast<int>(c.refusal));
    }
}

// Every entry of the table lands on its own field and nowhere else.
TEST(DecodeVariable, EveryKnownVariableFillsItsField) {
    // Suffix and offset both come from the table under test, so a wrong column number in it would
    // go unnoticed here. What this proves is that each entry can be reached by its own suffix and
    // writes at its own offset.
    for (const CabinetField& field : kCabinetFields) {
        SCOPED_TRACE(field.name);
        // Starts from zeros, as the expected record does, so any nonzero byte outside the field
        // shows as a difference.
        lowvoltagecabinet_Data_t work{};
        bool decoded = false;
        const bool isFloat = field.kind == CabinetFieldKind::Float;
        // The value's type follows the field's kind, since a float field refuses the word and a
        // text field refuses the INTEGER.
        const Variable var{{field.table, kCabinetEntry, field.column, kCabinetInstance},
                           isFloat ? u_char{ASN_INTEGER} : u_char{ASN_OCTET_STR},
                           isFloat ? longBytes(9) : std::string("nine")};
        ASSERT_EQ(decode(var, work, decoded), DecodeResult::Stored);
        const std::string expected = isFloat ? floatBytes(9.0f) : text48("nine");
        lowvoltagecabinet_Data_t want{};
        // Copies 4 bytes for a reading or 48 for a text, so one memcmp covers both the field and
        // the rest of the record.
        std::memcpy(reinterpret_cast<unsigned char*>(&want) + field.offset, expected.data(),
                    expected.size());
        EXPECT_EQ(std::memcmp(&work, &want, sizeof(work)), 0);
    }
}

}  // namespace
