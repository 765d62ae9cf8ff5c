// The cabinet's sample record: the 591 packed bytes exchanged with the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#pragma pack(push, 1)
// Lays out one sample as a fixed block without padding: the id, 73 floats, six texts of 48 bytes
// and seven bytes of round time. The decoding and readings code reaches the fields by byte offset
// and copies floats with memcpy, because packing lets them sit at unaligned addresses. The
// compile-time checks after it pin the total size and the borders between the groups, so a change
// that shifts one of them stops the build.
struct lowvoltagecabinet_Data_t {
    std::int32_t data_id;
    // Column numbers have gaps, so an offset does not follow from the number: tab1_col3 is at 8
    // and tab1_col7 comes right after it at 12.
    float tab1_col2;
    float tab1_col3;
    float tab1_col7;
    float tab1_col8;
    float tab1_col9;
    float tab1_col10;
    float tab1_col11;
    float tab1_col12;
    float tab1_col13;
    float tab1_col14;
    float tab1_col15;
    float tab1_col16;
    float tab1_col17;
    float tab1_col18;
    float tab1_col19;
    float tab1_col20;
    float tab1_col21;
    float tab1_col22;
    float tab1_col23;
    float tab1_col24;
    float tab1_col25;
    float tab1_col26;
    float tab1_col27;
    float tab1_col28;
    float tab1_col29;
    float tab1_col30;
    float tab1_col31;
    float tab1_col32;
    float tab1_col36;
    float tab1_col37;
    float tab1_col38;
    float tab1_col39;
    float tab1_col41;
    float tab1_col42;
    float tab1_col43;
    float tab1_col44;
    float tab1_col45;
    float tab1_col46;
    float tab1_col47;
    float tab1_col48;
    float tab1_col49;
    float tab1_col50;
    float tab1_col51;
    float tab1_col52;
    float tab1_col53;
    float tab1_col54;
    float tab1_col55;
    float tab1_col56;
    float tab1_col57;
    float tab1_col58;
    float tab1_col59;
    float tab1_col60;
    float tab1_col61;
    float tab1_col62;
    float tab1_col63;
    float tab1_col64;
    float tab1_col65;
    float tab1_col66;
    float tab2_col3;
    float tab2_col7;
    float tab2_col8;
    float tab2_col9;
    float tab2_col10;
    float tab2_col11;
    float tab2_col12;
    float tab2_col13;
    float tab2_col14;
    float tab2_col15;
    float tab2_col16;
    float tab2_col17;
    float tab2_col19;
    float tab2_col20;
    float tab2_col21;
    // The texts stand apart from the floats, whatever their column numbers: 296 + 6 * 48 = 584,
    // where the round time starts.
    char tab1_col5[48];
    char tab1_col6[48];
    char tab1_col33[48];
    char tab1_col35[48];
    char tab1_col40[48];
    char tab2_col2[48];
    // The host's compact time of the round, stored part by part.
    std::uint32_t round_time_32;
    std::uint16_t round_time_16;
    std::uint8_t round_time_8;
};
#pragma pack(pop)

namespace lvc {
// 4 for the id + 73 * 4 + 6 * 48 + 4 + 2 + 1 = 591. With the usual 4-byte alignment of float, an
// unpacked struct would be padded to 592.
constexpr std::size_t kCabinetRecordSize = 591;
constexpr std::size_t kCabinetTextSize = 48;
constexpr std::size_t kCabinetRoundTimeOffset = 584;
}  // namespace lvc

static_assert(sizeof(lowvoltagecabinet_Data_t) == lvc::kCabinetRecordSize,
              "record must be 591 bytes");
// A member such as std::string would fail here, since copying its bytes does not copy the object.
static_assert(std::is_trivially_copyable<lowvoltagecabinet_Data_t>::value,
              "record is copied as one block");
static_assert(alignof(lowvoltagecabinet_Data_t) == 1, "record must be packed");
// These pin the ends of each group: a float added among those of table 1 would move tab1_col66
// from 232 to 236.
static_assert(offsetof(lowvoltagecabinet_Data_t, data_id) == 0, "data_id offset");
static_assert(offsetof(lowvoltagecabinet_Data_t, tab1_col2) == 4, "first reading");
static_assert(offsetof(lowvoltagecabinet_Data_t, tab1_col66) == 232, "last table 1 reading");
static_assert(offsetof(lowvoltagecabinet_Data_t, tab2_col3) == 236, "first table 2 reading");
static_assert(offsetof(lowvoltagecabinet_Data_t, tab2_col21) == 292, "last reading");
static_assert(offsetof(lowvoltagecabinet_Data_t, tab1_col5) == 296, "first text");
static_assert(offsetof(lowvoltagecabinet_Data_t, tab2_col2) == 536, "last text");
static_assert(offsetof(lowvoltagecabinet_Data_t, round_time_32) == lvc::kCabinetRoundTimeOffset,
              "round time");
static_assert(offsetof(lowvoltagecabinet_Data_t, round_time_16) == 588, "round time, 16-bit part");
static_assert(offsetof(lowvoltagecabinet_Data_t, round_time_8) == 590, "round time, 8-bit part");
