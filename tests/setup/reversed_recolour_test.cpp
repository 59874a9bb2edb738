// New colours chosen on the Video screen while the host has the screen reversed: the screen
// stays reversed in the new colours, text and erased cells that come after it included, and
// leaving the reversed mode shows the new colours the right way round everywhere.
#include <gtest/gtest.h>

#include "tests/setup/setup_test_support.h"

namespace {

TEST(ReversedRecolour, TextAfterANewBackgroundOnAReversedScreenMatchesTheRest)
{
    Headless m;
    m.HostSends("\x1b[?5ha");
    m.RunUntilIdle();
    PressKeys(m, {KeyF6, KeyF3, KeyEsc});  // light grey on blue (17h)
    m.HostSends("b\x1b[K");
    m.RunUntilIdle();
    EXPECT_EQ(m.AttrAt(0, 0), 0x17) << "the status line, reversed";
    EXPECT_EQ(m.AttrAt(1, 0), 0x71) << "text from before";
    EXPECT_EQ(m.AttrAt(1, 1), 0x71) << "text from after";
    EXPECT_EQ(m.AttrAt(1, 5), 0x71) << "a cell erased after";
    m.HostSends("\x1b[?5l");
    m.RunUntilIdle();
    EXPECT_EQ(m.AttrAt(0, 0), 0x71);
    EXPECT_EQ(m.AttrAt(1, 0), 0x17);
    EXPECT_EQ(m.AttrAt(1, 1), 0x17);
    EXPECT_EQ(m.AttrAt(1, 5), 0x17);
    EXPECT_EQ(m.ScreenRowText(1).substr(0, 2), "ab");
}

}  // namespace
