// The terminal reset, at start-up and for ESC c, without a setup file (the emulation settings
// go back to their defaults) and with one read in this run (they keep what the host set).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "control/control.h"
#include "screen/screen.h"
#include "tests/support/headless.h"
#include "tests/support/screen_picture.h"

namespace {

using namespace std::literals;

// The record a start without a setup file produces on a light grey on black screen.
std::string DefaultSetupFile()
{
    return "\x01\x60\x09\x04NONE\x00\x08\x01\x07\x00\x00\x00\x00\x00\x00\x01\x00\x00\x50\x00\x00\x00\x00"s;
}

constexpr size_t ScreenReverseByte = 19;

HeadlessOptions WithSetupFile(const std::string& contents)
{
    HeadlessOptions options;
    options.Files["MORDAK.SET"] = contents;
    return options;
}

// Insert, new-line, auto-wrap and origin modes on, 132 columns, screen reversed, cursor hidden,
// G0 and G1 special graphics with G1 in use, a region, and text; then the reset.
constexpr auto ModesThenReset =
    "\x1b(0\x1b)0\x0e\x1b[5;10r\x1b[4h\x1b[20h\x1b[?7h\x1b[?6h\x1b[?3h\x1b[?5h\x1b[?25l"
    "hello\x1b"
    "c"sv;
// After the reset: text at home, a tab, and a character that special graphics would change.
constexpr auto AfterReset = "Y\tq"sv;

TEST(TerminalReset, AtStartWithoutSetupFileShowsANormalScreen)
{
    Headless m;
    EXPECT_SCREEN(m, R"(
        @rows 0-2 cols 1-3
        | F5|
        |   |
        |   |
        @attrs s=70 n=07
        |sss|
        |nnn|
        |nnn|
        @cursor 1,1 )");
}

TEST(TerminalReset, AtStartWithSetupFileReverseShowsAReversedScreen)
{
    std::string setup = DefaultSetupFile();
    setup[ScreenReverseByte] = 1;
    Headless m(WithSetupFile(setup));
    EXPECT_SCREEN(m, R"(
        @rows 0-2 cols 1-3
        | F5|
        |   |
        |   |
        @attrs s=07 r=70
        |sss|
        |rrr|
        |rrr|
        @cursor 1,1 )");
    EXPECT_EQ(SetupRecord.ScreenReverse, 1);
}

TEST(TerminalReset, WithoutSetupFileRestoresTheEmulationDefaults)
{
    Headless m;
    m.HostSends(ModesThenReset);
    m.HostSends(AfterReset);
    m.RunUntilIdle();
    EXPECT_SCREEN(m, R"(
        @rows 0-2 cols 1-10
        | F5-Commun|
        |Y       q |
        |          |
        @attrs s=70 n=07
        |ssssssssss|
        |nnnnnnnnnn|
        |nnnnnnnnnn|
        @cursor 1,10 )");
    EXPECT_EQ(SetupRecord.InsertMode, 0);
    EXPECT_EQ(SetupRecord.NewLineMode, 0);
    EXPECT_EQ(SetupRecord.AutoWrap, 0);
    EXPECT_EQ(SetupRecord.OriginMode, 0);
    EXPECT_EQ(SetupRecord.ScreenWidth, 80);
    EXPECT_EQ(SetupRecord.ScreenReverse, 0);
    EXPECT_EQ(SetupRecord.CursorVisible, 1);
    EXPECT_EQ(RegionTop, 1);
    EXPECT_EQ(RegionBottom, 24);
}

TEST(TerminalReset, WithSetupFileKeepsWhatTheHostSet)
{
    Headless m(WithSetupFile(DefaultSetupFile()));
    m.HostSends(ModesThenReset);
    m.HostSends(AfterReset);
    m.RunUntilIdle();
    // Erased and reversed, the cursor hidden; at home with US ASCII, tab stops every 8 columns.
    EXPECT_SCREEN(m, R"(
        @rows 0-2 cols 1-10
        | F5-Commun|
        |Y       q |
        |          |
        @attrs s=07 r=70
        |ssssssssss|
        |rrrrrrrrrr|
        |rrrrrrrrrr|
        @cursor 25,1 )");
    EXPECT_EQ(SetupRecord.InsertMode, 1);
    EXPECT_EQ(SetupRecord.NewLineMode, 1);
    EXPECT_EQ(SetupRecord.AutoWrap, 1);
    EXPECT_EQ(SetupRecord.OriginMode, 0);
    EXPECT_EQ(SetupRecord.ScreenWidth, 132);
    EXPECT_EQ(SetupRecord.ScreenReverse, 1);
    EXPECT_EQ(SetupRecord.CursorVisible, 0);
    EXPECT_EQ(RegionTop, 1);
    EXPECT_EQ(RegionBottom, 24);
    EXPECT_EQ(CursorRow, 1);
    EXPECT_EQ(CursorColumn, 10);
}

}  // namespace
