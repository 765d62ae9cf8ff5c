// The 79 variables of the record, written out here by hand from the record's
// published layout rather than taken from the driver's own field table, so
// that a column named wrongly in both the table and the record still fails:
// each row is checked against the record's members and against what the
// decoding actually writes.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "SnmpDecode.h"

namespace {

enum class Kind { Float, Text };

struct Row {
    unsigned table;   // T of root.T.1.C.4112
    unsigned column;  // C
    std::size_t offset;
    Kind kind;
    std::size_t memberOffset;  // offsetof the record's member named tabT_colC
    std::size_t memberSize;
    const char* member;
};

using Rec = lowvoltagecabinet_Data_t;

#define ROW(T, C, OFFSET, KIND)                                                                 \
    Row {                                                                                       \
        T, C, OFFSET, Kind::KIND, offsetof(Rec, tab##T##_col##C), sizeof(Rec::tab##T##_col##C), \
            "tab" #T "_col" #C                                                                  \
    }

// clang-format off
const Row kRows[] = {
    ROW(1, 2, 4, Float),    ROW(1, 3, 8, Float),    ROW(1, 7, 12, Float),   ROW(1, 8, 16, Float),
    ROW(1, 9, 20, Float),   ROW(1, 10, 24, Float),  ROW(1, 11, 28, Float),  ROW(1, 12, 32, Float),
    ROW(1, 13, 36, Float),  ROW(1, 14, 40, Float),  ROW(1, 15, 44, Float),  ROW(1, 16, 48, Float),
    ROW(1, 17, 52, Float),  ROW(1, 18, 56, Float),  ROW(1, 19, 60, Float),  ROW(1, 20, 64, Float),
    ROW(1, 21, 68, Float),  ROW(1, 22, 72, Float),  ROW(1, 23, 76, Float),  ROW(1, 24, 80, Float),
    ROW(1, 25, 84, Float),  ROW(1, 26, 88, Float),  ROW(1, 27, 92, Float),  ROW(1, 28, 96, Float),
    ROW(1, 29, 100, Float), ROW(1, 30, 104, Float), ROW(1, 31, 108, Float), ROW(1, 32, 112, Float),
    ROW(1, 36, 116, Float), ROW(1, 37, 120, Float), ROW(1, 38, 124, Float), ROW(1, 39, 128, Float),
    ROW(1, 41, 132, Float), ROW(1, 42, 136, Float), ROW(1, 43, 140, Float), ROW(1, 44, 144, Float),
    ROW(1, 45, 148, Float), ROW(1, 46, 152, Float), ROW(1, 47, 156, Float), ROW(1, 48, 160, Float),
    ROW(1, 49, 164, Float), ROW(1, 50, 168, Float), ROW(1, 51, 172, Float), ROW(1, 52, 176, Float),
    ROW(1, 53, 180, Float), ROW(1, 54, 184, Float), ROW(1, 55, 188, Float), ROW(1, 56, 192, Float),
    ROW(1, 57, 196, Float), ROW(1, 58, 200, Float), ROW(1, 59, 204, Float), ROW(1, 60, 208, Float),
    ROW(1, 61, 212, Float), ROW(1, 62, 216, Float), ROW(1, 63, 220, Float), ROW(1, 64, 224, Float),
    ROW(1, 65, 228, Float), ROW(1, 66, 232, Float),
    ROW(2, 3, 236, Float),  ROW(2, 7, 240, Float),  ROW(2, 8, 244, Float),  ROW(2, 9, 248, Float),
    ROW(2, 10, 252, Float), ROW(2, 11, 256, Float), ROW(2, 12, 260, Float), ROW(2, 13, 264, Float),
    ROW(2, 14, 268, Float), ROW(2, 15, 272, Float), ROW(2, 16, 276, Float), ROW(2, 17, 280, Float),
    ROW(2, 19, 284, Float), ROW(2, 20, 288, Float), ROW(2, 21, 292, Float),
    ROW(1, 5, 296, Text),   ROW(1, 6, 344, Text),   ROW(1, 33, 392, Text),  ROW(1, 35, 440, Text),
    ROW(1, 40, 488, Text),  ROW(2, 2, 536, Text),
};
// clang-format on

#undef ROW

constexpr oid kRoot[] = {1, 3, 6, 1, 4, 1, 2011, 6, 178, 1, 1, 9, 12};
constexpr std::size_t kRootLen = sizeof(kRoot) / sizeof(kRoot[0]);
constexpr unsigned char kFill = 0xA5;

// Decodes one variable root.T.1.C.4112 into a record filled with kFill. Only
// the record and the decoded flag are looked at: they are what a walk commits.
struct Decoded {
    bool flag;
    Rec record;
};

Decoded decodeInto(unsigned table, unsigned column, u_char type, std::string value) {
    std::vector<oid> name(kRoot, kRoot + kRootLen);
    name.insert(name.end(), {table, 1, column, 4112});
    netsnmp_variable_list var{};
    var.name = name.data();
    var.name_length = name.size();
    var.type = type;
    var.val.string = reinterpret_cast<u_char*>(&value[0]);
    var.val_len = value.size();
    Decoded out{};
    std::memset(&out.record, kFill, sizeof(out.record));
    lvc::decodeVariable(var, kRootLen, out.record, out.flag);
    return out;
}

std::string longBytes(long v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

// The bytes at which `after` differs from a record filled with kFill.
std::pair<std::size_t, std::size_t> changedSpan(const Rec& after) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&after);
    std::size_t first = sizeof(Rec), last = 0;
    for (std::size_t i = 0; i < sizeof(Rec); ++i)
        if (bytes[i] != kFill) {
            first = std::min(first, i);
            last = i + 1;
        }
    return {first, last};
}

TEST(FieldTable, RowsCoverTheRecordBackToBack) {
    ASSERT_EQ(sizeof(kRows) / sizeof(kRows[0]), 79u);
    std::size_t next = 4;  // after data_id
    int floats = 0, texts = 0;
    std::set<std::pair<unsigned, unsigned>> suffixes;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.member);
        EXPECT_EQ(row.offset, next);
        next += row.kind == Kind::Float ? 4 : 48;
        (row.kind == Kind::Float ? floats : texts) += 1;
        EXPECT_TRUE(suffixes.insert({row.table, row.column}).second) << "suffix listed twice";
    }
    EXPECT_EQ(next, 584u);  // the round time follows
    EXPECT_EQ(floats, 73);
    EXPECT_EQ(texts, 6);
}

TEST(FieldTable, RecordMembersSitWhereTheRowsSay) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.member);
        EXPECT_EQ(row.memberOffset, row.offset);
        EXPECT_EQ(row.memberSize, row.kind == Kind::Float ? sizeof(float) : 48u);
    }
}

// Each suffix writes exactly its own bytes, as a reading or as a text, and
// refuses a value of the other kind: a reading takes no word, a text no INTEGER.
TEST(FieldTable, DecodingWritesEachSuffixAtItsOffset) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.member);
        const bool isFloat = row.kind == Kind::Float;
        const Decoded stored = isFloat
                                   ? decodeInto(row.table, row.column, ASN_INTEGER, longBytes(-7))
                                   : decodeInto(row.table, row.column, ASN_OCTET_STR, "seven");
        EXPECT_TRUE(stored.flag);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&stored.record);
        if (isFloat) {
            float value = 0.0f;
            std::memcpy(&value, bytes + row.offset, sizeof value);
            EXPECT_EQ(value, -7.0f);
            EXPECT_EQ(changedSpan(stored.record), std::make_pair(row.offset, row.offset + 4));
        } else {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + row.offset), 48),
                      std::string("seven") + std::string(43, '\0'));
            EXPECT_EQ(changedSpan(stored.record), std::make_pair(row.offset, row.offset + 48));
        }

        const Decoded other = isFloat
                                  ? decodeInto(row.table, row.column, ASN_OCTET_STR, "seven")
                                  : decodeInto(row.table, row.column, ASN_INTEGER, longBytes(7));
        EXPECT_FALSE(other.flag);
        EXPECT_EQ(changedSpan(other.record).second, 0u);
    }
}

// Every other (T, C) with entry 1 and instance 4112 near the table fills nothing.
TEST(FieldTable, NoOtherSuffixIsRecognised) {
    std::set<std::pair<unsigned, unsigned>> known;
    for (const Row& row : kRows) known.insert({row.table, row.column});
    for (unsigned table = 0; table <= 4; ++table)
        for (unsigned column = 0; column <= 80; ++column) {
            if (known.count({table, column}) != 0) continue;
            SCOPED_TRACE("table " + std::to_string(table) + " column " + std::to_string(column));
            const Decoded d = decodeInto(table, column, ASN_INTEGER, longBytes(1));
            EXPECT_FALSE(d.flag);
            EXPECT_EQ(changedSpan(d.record).second, 0u);
        }
}

}  // namespace
