// A line whose text cannot be built (no memory for it, a part whose output
// throws) is dropped: the exception never reaches the caller, which is a
// device's walk or round, and through it the host. Control characters from
// a setting or an agent never split a line nor reach the reader raw.
#include <iostream>
#include <new>
#include <ostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "LineOutput.h"

namespace {

struct NoMemoryForText {};
std::ostream& operator<<(std::ostream&, const NoMemoryForText&) { throw std::bad_alloc(); }

TEST(LineText, ALineWhoseTextCannotBeBuiltIsDroppedWithoutAnException) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(lvc::errorLine("lowvoltagecabinet: ", NoMemoryForText{}, " left"));
    EXPECT_NO_THROW(lvc::infoLine(NoMemoryForText{}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

struct EscapeCase {
    std::string part;  // a text from a configuration or an agent
    std::string written;
};

const EscapeCase kEscapeCases[] = {
    {"127.0.0.1:161\nlowvoltagecabinet: forged", "127.0.0.1:161\\x0alowvoltagecabinet: forged"},
    {"overwritten\r", "overwritten\\x0d"},
    {"\x1b[2J\x7f\t", "\\x1b[2J\\x7f\\x09"},
    {std::string("a\0b", 3), "a\\x00b"},
    {"caf\xc3\xa9 \\x41", "caf\xc3\xa9 \\x41"},  // UTF-8 and backslashes stay as they are
};

TEST(LineText, ControlCharactersInALineAreEscaped) {
    for (const EscapeCase& c : kEscapeCases) {
        SCOPED_TRACE(c.written);
        std::ostringstream routed;
        std::streambuf* was = std::cerr.rdbuf(routed.rdbuf());
        lvc::errorLine("lowvoltagecabinet: walk of ", c.part, " failed");
        lvc::errorLine("lowvoltagecabinet: ends with its newline\n");
        std::cerr.rdbuf(was);
        EXPECT_EQ(routed.str(), "lowvoltagecabinet: walk of " + c.written +
                                    " failed\nlowvoltagecabinet: ends with its newline\n");
    }
}

}  // namespace
