#include <gtest/gtest.h>

#include "tests/support/screen_picture.h"

TEST(Smoke, HelloAndF10)
{
    Headless m;
    EXPECT_FALSE(m.Ended());
    m.HostSends("Hello\r\n");
    m.RunUntilIdle();
    EXPECT_SCREEN(m, R"( @rows 1-1 cols 1-5
                         |Hello| )");
    m.Press(0x4400);
    m.RunUntilEnd();
    EXPECT_EQ(m.ExitCode(), 0);
}
