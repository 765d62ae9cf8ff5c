// Which SNMP variable fills which field of the sample record.
//
// A variable root.T.1.C.4112 fills the field tabT_colC. The table is the only
// place that names the 79 known variables; the record's layout is checked
// against it at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "lowvoltagecabinet_Data.h"

// Ties each OID suffix to a byte offset, a value kind and a printable name in the sample record.
// One macro makes all of these from the same two numbers, so they cannot drift apart. Code that
// handles the record can loop over the table and use offset and kind instead of naming members.
// The checks at the end run during compilation and compare the table's order and widths with the
// record's real offsets, so a member moved or resized in the record alone stops the build.
enum class CabinetFieldKind : std::uint8_t { Float, Text };

struct CabinetField {
    std::uint32_t table;   // T of root.T.1.C.4112
    std::uint32_t column;  // C of root.T.1.C.4112
    std::size_t offset;    // byte offset in lowvoltagecabinet_Data_t
    CabinetFieldKind kind;
    // A string literal, so the pointer stays valid for the whole run; it equals the member's name,
    // such as tab1_col2.
    const char* name;
};

// The entry and instance components are the same for each variable, so the table stores only T and
// C.
constexpr std::uint32_t kCabinetEntry = 1;
constexpr std::uint32_t kCabinetInstance = 4112;

// LVC_FIELD(1, 2, Float) gives table 1, column 2, the offset of tab1_col2, kind Float and the name
// "tab1_col2". A pair without such a member in the record does not compile. T and C must be plain
// numbers, because they are pasted into the member's name.
#define LVC_FIELD(T, C, KIND)                                                              \
    CabinetField {                                                                         \
        T, C, offsetof(lowvoltagecabinet_Data_t, tab##T##_col##C), CabinetFieldKind::KIND, \
            "tab" #T "_col" #C                                                             \
    }

// Rows stand in the order of the record's members, not of the OIDs: the texts, such as (1, 5),
// follow the last float (2, 21). With fewer than 79 rows the array would be filled up with zeroed
// ones, whose offset 0 then fails contiguous().
constexpr std::array<CabinetField, 79> kCabinetFields{{
    LVC_FIELD(1, 2, Float),  LVC_FIELD(1, 3, Float),  LVC_FIELD(1, 7, Float),
    LVC_FIELD(1, 8, Float),  LVC_FIELD(1, 9, Float),  LVC_FIELD(1, 10, Float),
    LVC_FIELD(1, 11, Float), LVC_FIELD(1, 12, Float), LVC_FIELD(1, 13, Float),
    LVC_FIELD(1, 14, Float), LVC_FIELD(1, 15, Float), LVC_FIELD(1, 16, Float),
    LVC_FIELD(1, 17, Float), LVC_FIELD(1, 18, Float), LVC_FIELD(1, 19, Float),
    LVC_FIELD(1, 20, Float), LVC_FIELD(1, 21, Float), LVC_FIELD(1, 22, Float),
    LVC_FIELD(1, 23, Float), LVC_FIELD(1, 24, Float), LVC_FIELD(1, 25, Float),
    LVC_FIELD(1, 26, Float), LVC_FIELD(1, 27, Float), LVC_FIELD(1, 28, Float),
    LVC_FIELD(1, 29, Float), LVC_FIELD(1, 30, Float), LVC_FIELD(1, 31, Float),
    LVC_FIELD(1, 32, Float), LVC_FIELD(1, 36, Float), LVC_FIELD(1, 37, Float),
    LVC_FIELD(1, 38, Float), LVC_FIELD(1, 39, Float), LVC_FIELD(1, 41, Float),
    LVC_FIELD(1, 42, Float), LVC_FIELD(1, 43, Float), LVC_FIELD(1, 44, Float),
    LVC_FIELD(1, 45, Float), LVC_FIELD(1, 46, Float), LVC_FIELD(1, 47, Float),
    LVC_FIELD(1, 48, Float), LVC_FIELD(1, 49, Float), LVC_FIELD(1, 50, Float),
    LVC_FIELD(1, 51, Float), LVC_FIELD(1, 52, Float), LVC_FIELD(1, 53, Float),
    LVC_FIELD(1, 54, Float), LVC_FIELD(1, 55, Float), LVC_FIELD(1, 56, Float),
    LVC_FIELD(1, 57, Float), LVC_FIELD(1, 58, Float), LVC_FIELD(1, 59, Float),
    LVC_FIELD(1, 60, Float), LVC_FIELD(1, 61, Float), LVC_FIELD(1, 62, Float),
    LVC_FIELD(1, 63, Float), LVC_FIELD(1, 64, Float), LVC_FIELD(1, 65, Float),
    LVC_FIELD(1, 66, Float), LVC_FIELD(2, 3, Float),  LVC_FIELD(2, 7, Float),
    LVC_FIELD(2, 8, Float),  LVC_FIELD(2, 9, Float),  LVC_FIELD(2, 10, Float),
    LVC_FIELD(2, 11, Float), LVC_FIELD(2, 12, Float), LVC_FIELD(2, 13, Float),
    LVC_FIELD(2, 14, Float), LVC_FIELD(2, 15, Float), LVC_FIELD(2, 16, Float),
    LVC_FIELD(2, 17, Float), LVC_FIELD(2, 19, Float), LVC_FIELD(2, 20, Float),
    LVC_FIELD(2, 21, Float), LVC_FIELD(1, 5, Text),   LVC_FIELD(1, 6, Text),
    LVC_FIELD(1, 33, Text),  LVC_FIELD(1, 35, Text),  LVC_FIELD(1, 40, Text),
    LVC_FIELD(2, 2, Text),
}};

#undef LVC_FIELD

namespace cabinet_field_checks {

// Whatever is not Float counts as a text, so a third kind would need a branch of its own here.
constexpr std::size_t widthOf(CabinetFieldKind kind) {
    return kind == CabinetFieldKind::Float ? sizeof(float) : kCabinetTextSize;
}

// Fields lie back to back from offset 4 to the round time, in table order,
// so no field is listed twice and none overlaps another.
constexpr bool contiguous() {
    // tab1_col2 must lie at 4 and tab1_col3 at 8; after 73 floats of 4 bytes the first text,
    // tab1_col5, must begin at 4 + 292 = 296.
    std::size_t next = sizeof(std::int32_t);
    for (const CabinetField& f : kCabinetFields) {
        if (f.offset != next) return false;
        next += widthOf(f.kind);
    }
    // Catches rows missing at the end of the table, which the loop alone would not notice.
    return next == kCabinetRoundTimeOffset;
}

// Both numbers must match for a clash: (1, 3) and (2, 3) may stand side by side.
constexpr bool uniqueSuffixes() {
    for (std::size_t i = 0; i < kCabinetFields.size(); ++i)
        for (std::size_t j = i + 1; j < kCabinetFields.size(); ++j)
            if (kCabinetFields[i].table == kCabinetFields[j].table &&
                kCabinetFields[i].column == kCabinetFields[j].column)
                return false;
    return true;
}

constexpr std::size_t countOf(CabinetFieldKind kind) {
    std::size_t n = 0;
    for (const CabinetField& f : kCabinetFields) n += f.kind == kind ? 1 : 0;
    return n;
}

static_assert(contiguous(), "field table must cover the record without gaps or overlaps");
static_assert(uniqueSuffixes(), "each OID suffix fills exactly one field");
// 73 and 6 add up to the 79 rows, so a new field changes one of these counts together with the
// array's size.
static_assert(countOf(CabinetFieldKind::Float) == 73, "73 numeric readings");
static_assert(countOf(CabinetFieldKind::Text) == 6, "6 texts");

}  // namespace cabinet_field_checks
