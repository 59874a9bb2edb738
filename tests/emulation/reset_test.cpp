// The terminal reset, at start-up and for ESC c, without a setup file (the emulation settings
// go back to their defaults) and with one read in this run (they keep what the host set).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/base.h"
#include "screen/screen.h"
#include "screen/screen_internal.h"
#include "tests/setup/setup_test_support.h"
#include "tests/support/headless.h"
#include "tests/support/screen_picture.h"

namespace {

using namespace std::literals;

// Insert, new-line, auto-wrap and origin modes on, 132 columns, screen reversed, cursor hidden,
// G0 and G1 special graphics with G1 in use, a region, and text; then the reset.
constexpr auto ModesThenReset =
    "\x1b(0\x1b)0\x0e\x1b[5;10r\x1b[4h\x1b[20h\x1b[?7h\x1b[?6h\x1b[?3h\x1b[?5h\x1b[?25l"
    "hello\x1b"
    "c"sv;
// After the reset: text at home, a tab, and a character that special graphics would change.
constexpr auto AfterReset = "Y\tq"sv;

// The emulation settings after the reset; origin mode is off and the region whole in any case.
struct EmulationModes {
    uint8_t Insert, NewLine, AutoWrap;
    uint16_t Width;
    uint8_t Reverse, CursorVisible;
};

void ExpectModes(const EmulationModes& expected)
{
    EXPECT_EQ(SetupRecord.InsertMode, expected.Insert);
    EXPECT_EQ(SetupRecord.NewLineMode, expected.NewLine);
    EXPECT_EQ(SetupRecord.AutoWrap, expected.AutoWrap);
    EXPECT_EQ(SetupRecord.ScreenWidth, expected.Width);
    EXPECT_EQ(SetupRecord.ScreenReverse, expected.Reverse);
    EXPECT_EQ(SetupRecord.CursorVisible, expected.CursorVisible);
    EXPECT_EQ(SetupRecord.OriginMode, 0);
    EXPECT_EQ(Screen.RegionTop, 1);
    EXPECT_EQ(Screen.RegionBottom, 24);
}

struct ResetCase {
    const char* Name;
    std::string SetupFile;  // empty: none
    bool HostResets;        // the host sends ModesThenReset and AfterReset
    const char* Picture;
    EmulationModes Modes;
    int TerminalRow, TerminalColumn;  // the terminal's own cursor (the BIOS's may be parked)
};

const ResetCase ResetCases[] = {
    {"at start without setup file shows a normal screen",
     "",
     false,
     R"(
        @rows 0-2 cols 1-3
        | F5|
        |   |
        |   |
        @attrs s=70 n=07
        |sss|
        |nnn|
        |nnn|
        @cursor 1,1 )",
     {.Insert = 0, .NewLine = 0, .AutoWrap = 0, .Width = 80, .Reverse = 0, .CursorVisible = 1},
     1,
     1},
    {"at start with setup file reverse shows a reversed screen",
     WithBytes(DefaultSetupFile(), ScreenReverseAt, "\x01"),
     false,
     R"(
        @rows 0-2 cols 1-3
        | F5|
        |   |
        |   |
        @attrs s=07 r=70
        |sss|
        |rrr|
        |rrr|
        @cursor 1,1 )",
     {.Insert = 0, .NewLine = 0, .AutoWrap = 0, .Width = 80, .Reverse = 1, .CursorVisible = 1},
     1,
     1},
    {"without setup file restores the emulation defaults",
     "",
     true,
     R"(
        @rows 0-2 cols 1-10
        | F5-Commun|
        |Y       q |
        |          |
        @attrs s=70 n=07
        |ssssssssss|
        |nnnnnnnnnn|
        |nnnnnnnnnn|
        @cursor 1,10 )",
     {.Insert = 0, .NewLine = 0, .AutoWrap = 0, .Width = 80, .Reverse = 0, .CursorVisible = 1},
     1,
     10},
    // Erased and reversed, the cursor hidden (the BIOS's parked, the terminal's after the q); at
    // home with US ASCII, tab stops every 8 columns.
    {"with setup file keeps what the host set",
     DefaultSetupFile(),
     true,
     R"(
        @rows 0-2 cols 1-10
        | F5-Commun|
        |Y       q |
        |          |
        @attrs s=07 r=70
        |ssssssssss|
        |rrrrrrrrrr|
        |rrrrrrrrrr|
        @cursor 25,1 )",
     {.Insert = 1, .NewLine = 1, .AutoWrap = 1, .Width = 132, .Reverse = 1, .CursorVisible = 0},
     1,
     10},
};

class TerminalResets : public testing::TestWithParam<ResetCase> {};
void PrintTo(const ResetCase& c, std::ostream* os)
{
    *os << c.Name;
}

TEST_P(TerminalResets, ShowsTheScreenAndLeavesTheModes)
{
    const ResetCase& c = GetParam();
    Headless m(c.SetupFile.empty() ? HeadlessOptions{} : WithSetupFile(c.SetupFile));
    if (c.HostResets) {
        m.HostSends(ModesThenReset);
        m.HostSends(AfterReset);
        m.RunUntilIdle();
    }
    EXPECT_SCREEN(m, c.Picture);
    ExpectModes(c.Modes);
    EXPECT_EQ(Screen.CursorRow, c.TerminalRow);
    EXPECT_EQ(Screen.CursorColumn, c.TerminalColumn);
}

INSTANTIATE_TEST_SUITE_P(TerminalReset, TerminalResets, testing::ValuesIn(ResetCases),
                         NameFromDescription());

}  // namespace
