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

namespace lvc {
enum class CabinetFieldKind : std::uint8_t { Float, Text };

struct CabinetField {
    std::uint32_t table;   // T of root.T.1.C.4112
    std::uint32_t column;  // C of root.T.1.C.4112
    std::size_t offset;    // byte offset in lowvoltagecabinet_Data_t
    CabinetFieldKind kind;
    const char* name;
};

constexpr std::uint32_t kCabinetEntry = 1;
constexpr std::uint32_t kCabinetInstance = 4112;

#define LVC_FIELD(T, C, KIND)                                                              \
    CabinetField {                                                                         \
        T, C, offsetof(lowvoltagecabinet_Data_t, tab##T##_col##C), CabinetFieldKind::KIND, \
            "tab" #T "_col" #C                                                             \
    }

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

// Direct index over the suffix space: slot [T][C] holds 1 + the position of
// field tabT_colC in kCabinetFields, 0 where no field is. A decode looks a
// variable up in one step instead of scanning the 79 entries.
namespace cabinet_field_index {

constexpr std::uint32_t largest(std::uint32_t CabinetField::*part) {
    std::uint32_t most = 0;
    for (const CabinetField& f : kCabinetFields) most = f.*part > most ? f.*part : most;
    return most;
}

constexpr std::uint32_t kTables = largest(&CabinetField::table);
constexpr std::uint32_t kColumns = largest(&CabinetField::column);

using Slots = std::array<std::array<std::uint8_t, kColumns + 1>, kTables + 1>;

constexpr Slots makeSlots() {
    Slots slots{};
    for (std::size_t i = 0; i < kCabinetFields.size(); ++i)
        slots[kCabinetFields[i].table][kCabinetFields[i].column] = static_cast<std::uint8_t>(i + 1);
    return slots;
}

constexpr Slots kSlots = makeSlots();

}  // namespace cabinet_field_index

// The field that root.T.1.C.4112 fills, or nullptr when (T, C) names none.
constexpr const CabinetField* cabinetFieldAt(unsigned long table, unsigned long column) {
    if (table > cabinet_field_index::kTables || column > cabinet_field_index::kColumns)
        return nullptr;
    const std::uint8_t slot = cabinet_field_index::kSlots[table][column];
    return slot == 0 ? nullptr : &kCabinetFields[slot - 1];
}

namespace cabinet_field_checks {

constexpr std::size_t widthOf(CabinetFieldKind kind) {
    return kind == CabinetFieldKind::Float ? sizeof(float) : kCabinetTextSize;
}

// Fields lie back to back from offset 4 to the round time, in table order,
// so no field is listed twice and none overlaps another.
constexpr bool contiguous() {
    std::size_t next = sizeof(std::int32_t);
    for (const CabinetField& f : kCabinetFields) {
        if (f.offset != next) return false;
        next += widthOf(f.kind);
    }
    return next == kCabinetRoundTimeOffset;
}

// Every field is found at its own suffix, and the index holds nothing else:
// no two fields share a suffix.
constexpr bool indexFindsEachField() {
    for (const CabinetField& f : kCabinetFields)
        if (cabinetFieldAt(f.table, f.column) != &f) return false;
    std::size_t filled = 0;
    for (const auto& row : cabinet_field_index::kSlots)
        for (std::uint8_t slot : row) filled += slot != 0 ? 1 : 0;
    return filled == kCabinetFields.size();
}

constexpr std::size_t countOf(CabinetFieldKind kind) {
    std::size_t n = 0;
    for (const CabinetField& f : kCabinetFields) n += f.kind == kind ? 1 : 0;
    return n;
}

static_assert(kCabinetFields.size() < 256,
              "a slot of the index holds a field's position in a byte");
static_assert(contiguous(), "field table must cover the record without gaps or overlaps");
static_assert(indexFindsEachField(), "each OID suffix fills exactly one field");
static_assert(cabinetFieldAt(0, 2) == nullptr && cabinetFieldAt(1, 1) == nullptr &&
                  cabinetFieldAt(1, 34) == nullptr && cabinetFieldAt(2, 18) == nullptr &&
                  cabinetFieldAt(3, 2) == nullptr && cabinetFieldAt(1, 67) == nullptr,
              "suffixes outside the table find no field");
static_assert(countOf(CabinetFieldKind::Float) == 73, "73 numeric readings");
static_assert(countOf(CabinetFieldKind::Text) == 6, "6 texts");

}  // namespace cabinet_field_checks

}  // namespace lvc
