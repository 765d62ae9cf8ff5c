// Bytes as hex text and back, the form of the host calls' byte buffers.
#include <string>

#include <gtest/gtest.h>

#include "HexBytes.h"

namespace {

TEST(HexBytesTest, BytesGoToLowercaseHexAndBackFromEitherCase) {
    const unsigned char bytes[] = {0x00, 0x0a, 0x7f, 0x80, 0xff};
    EXPECT_EQ(lvc::toHex(bytes, sizeof bytes), "000a7f80ff");
    EXPECT_EQ(lvc::toHex(bytes, 0), "");
    EXPECT_EQ(lvc::fromHex("000A7f80Ff"), std::string("\x00\x0a\x7f\x80\xff", 5));
    EXPECT_EQ(lvc::fromHex(""), std::string());
    for (const char* bad : {"0", "000", "0g", "g0", " 00", "0x"})
        EXPECT_FALSE(lvc::fromHex(bad)) << bad;
}

}  // namespace
