// The VT emulation screen: the terminal modes, and the cursor, background and width applied
// on leaving after their keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/setup/setup_test_support.h"
#include "tests/support/screen_picture.h"

namespace {

TEST(EmulationScreen, ModesTheHostSetAreShownOnEntry)
{
    Headless m;
    m.HostSends("\x1b[?5h\x1b[?3h\x1b[?7h\x1b[4h\x1b[?25l");
    m.RunUntilIdle();
    PressKeys(m, {KeyF8});
    EXPECT_SCREEN(m, R"(
      @rows 9-19 cols 1-50
      |   F2)  Insert/Replace mode is set to INSERT      |
      |                                                  |
      |   F3)  Auto Wrap mode is ON                      |
      |                                                  |
      |   F4)  New Line mode is OFF                      |
      |                                                  |
      |   F5)  Cursor is HIDDEN                          |
      |                                                  |
      |   F6)  Background is REVERSED                    |
      |                                                  |
      |   F7)  Logical Screen width is 132 columns       |
    )");
}

// The modes of F1 to F4 are read where they are used: insert mode shifts the line at once.
TEST(EmulationScreen, InsertModeChosenHereIsInForceAfterLeaving)
{
    Headless m;
    m.HostSends("world\r");
    m.RunUntilIdle();
    PressKeys(m, {KeyF8, KeyF2, KeyEsc});
    m.HostSends("hello ");
    m.RunUntilIdle();
    EXPECT_SCREEN(m, R"( @rows 1-1 cols 1-12
                         |hello world | )");
}

TEST(EmulationScreen, TheCursorChoiceIsAppliedOnLeaving)
{
    Headless m;
    m.HostSends("\x1b[3;5H");
    m.RunUntilIdle();
    PressKeys(m, {KeyF8, KeyF5, KeyEsc});
    EXPECT_EQ(m.CursorScreenRow(), 25) << "hidden";
    PressKeys(m, {KeyF8, KeyF5, KeyEsc});
    EXPECT_EQ(m.CursorScreenRow(), 3);
    EXPECT_EQ(m.CursorScreenColumn(), 4);
}

// F6 once reverses every cell, status line included; twice it leaves the screen as it was.
TEST(EmulationScreen, TheBackgroundIsReversedOnLeavingOnlyWhenTheChoiceDiffers)
{
    Headless m;
    m.HostSends("text");
    m.RunUntilIdle();
    PressKeys(m, {KeyF8, KeyF6, KeyF6, KeyEsc});
    EXPECT_EQ(m.AttrAt(0, 0), 0x70);
    EXPECT_EQ(m.AttrAt(1, 0), 0x07);
    PressKeys(m, {KeyF8, KeyF6, KeyEsc});
    EXPECT_SCREEN(m, R"(
      @rows 0-1 cols 1-8
      | F5-Comm|
      |text    |
      @attrs r=70 n=07
      |nnnnnnnn|
      |rrrrrrrr|
    )");
}

// The width is applied even when two presses brought it back: the terminal area is erased, the
// cursor homed, and origin mode ends ABSOLUTE although F1 had chosen RELATIVE.
TEST(EmulationScreen, TheWidthIsAppliedOnLeavingAfterF7AndEndsOriginMode)
{
    Headless m;
    m.HostSends("text\x1b[3;5H");
    m.RunUntilIdle();
    PressKeys(m, {KeyF8, KeyF1, KeyF7, KeyF7, KeyEsc});
    EXPECT_SCREEN(m, R"(
      @rows 1-3 cols 1-8
      |        |
      |        |
      |        |
      @cursor 1,1
    )");
    PressKeys(m, {KeyF8});
    EXPECT_SCREEN(m, R"( @rows 7-7 cols 1-40
                         |   F1)  Origin Mode is ABSOLUTE         | )");
    PressKeys(m, {KeyEsc});
    m.HostSends("\x1b[5;10r\x1b[1;1HX");
    m.RunUntilIdle();
    EXPECT_EQ(m.CharAt(1, 0), 'X') << "cursor addressing is absolute";
}

TEST(EmulationScreen, WithoutF7TheTerminalAreaIsKept)
{
    Headless m;
    m.HostSends("text");
    m.RunUntilIdle();
    PressKeys(m, {KeyF8, KeyF1, KeyF2, KeyF2, KeyF5, KeyF5, KeyEsc});
    EXPECT_SCREEN(m, R"(
      @rows 1-1 cols 1-8
      |text    |
      @cursor 1,5
    )");
}

}  // namespace
