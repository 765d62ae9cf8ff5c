// A line whose text cannot be built (no memory for it, a part whose output
// throws) is dropped: the exception never reaches the caller, which is a
// device's walk or round, and through it the host.
#include <iostream>
#include <new>
#include <ostream>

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

}  // namespace
