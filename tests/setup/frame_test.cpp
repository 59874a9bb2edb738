// The frame every setup screen shares: the full picture on entry, each item key changing only its
// own line, the way out with Esc and F10, the keys that do nothing, the key click, and the number
// texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/frame.h"
#include "tests/setup/setup_test_support.h"
#include "tests/support/screen_picture.h"

namespace {

struct EntryCase {
    const char* Name;
    KeyCode OpeningKey;
    const char* Picture;
};

const EntryCase EntryCases[] = {
    {"the Communications screen on entry with the default settings", KeyF5,
     R"(
      @rows 0-24 cols 1-80
      |Communications  Setup Mode,   Use the function keys to toggle settings          |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |   F1)  COM port  = 1                                                           |
      |                                                                                |
      |   F2)  Baud rate = 2400                                                        |
      |                                                                                |
      |   F3)  Parity    = NONE                                                        |
      |                                                                                |
      |   F4)  Data bits = 8                                                           |
      |                                                                                |
      |   F5)  Stop bits = 1                                                           |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |  ESC) or F10)   Exit Communications Setup                                      |
     )"},
    {"the Video screen on entry with the default settings", KeyF6,
     R"(
      @rows 0-24 cols 1-80
      |Video  Setup Mode,   Use the function keys to toggle settings                   |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |   F1)  Video Snow Retrace Wait = OFF                                           |
      |                                                                                |
      |   F2)  Foreground Color = LIGHTGRAY                                            |
      |                                                                                |
      |   F3)  Background Color = BLACK                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |  ESC) or F10)   Exit Video Setup                                               |
     )"},
    {"the KeyBoard screen on entry with the default settings", KeyF7,
     R"(
      @rows 0-24 cols 1-80
      |KeyBoard  Setup Mode,   Use the function keys to toggle settings                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |   F1)  BackSpace Interpretation = DELETE                                       |
      |                                                                                |
      |   F2)  KeyClick is OFF                                                         |
      |                                                                                |
      |   F3)  Key Pad is set to NUMERIC                                               |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |  ESC) or F10)   Exit KeyBoard Setup                                            |
     )"},
    {"the Emulation screen on entry with the default settings", KeyF8,
     R"(
      @rows 0-24 cols 1-80
      |Emulation  Setup Mode,   Use the function keys to toggle settings               |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |   F1)  Origin Mode is ABSOLUTE                                                 |
      |                                                                                |
      |   F2)  Insert/Replace mode is set to REPLACE                                   |
      |                                                                                |
      |   F3)  Auto Wrap mode is OFF                                                   |
      |                                                                                |
      |   F4)  New Line mode is OFF                                                    |
      |                                                                                |
      |   F5)  Cursor is VISIBLE                                                       |
      |                                                                                |
      |   F6)  Background is NORMAL                                                    |
      |                                                                                |
      |   F7)  Logical Screen width is 80 columns                                      |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |  ESC) or F10)   Exit Emulation Setup                                           |
     )"},
    {"the File screen on entry with the default settings", KeyF9,
     R"(
      @rows 0-24 cols 1-80
      |File  Setup Mode,   Use the function keys to toggle settings                    |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |   F1)  Save Setup to MORDAK.SET                                                |
      |                                                                                |
      |   F2)  Logging of incoming characters is OFF                                   |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |                                                                                |
      |  ESC) or F10)   Exit File Setup                                                |
     )"},
};

class SetupFrameEntry : public testing::TestWithParam<EntryCase> {};
void PrintTo(const EntryCase& c, std::ostream* os)
{
    *os << c.Name;
}

TEST_P(SetupFrameEntry, ShowsTheTitleTheItemsAndTheFooter)
{
    Headless m;
    PressKeys(m, {GetParam().OpeningKey});
    EXPECT_SCREEN(m, GetParam().Picture);
    EXPECT_EQ(m.CursorScreenRow(), 25) << "the cursor is parked below the screen";
}

INSTANTIATE_TEST_SUITE_P(SetupFrame, SetupFrameEntry, testing::ValuesIn(EntryCases),
                         NameFromDescription());

// With the screen reversed by the host the erased cells take the reversed colours, while the
// title row keeps ReverseAttribute and the item lines and footer BaseAttribute.
TEST(SetupFrame, TitleRowIsInReverseItemLinesAndFooterInBaseAttribute)
{
    Headless m;
    m.HostSends("\x1b[?5h");
    m.RunUntilIdle();
    PressKeys(m, {KeyF7});
    EXPECT_SCREEN(m, R"(
      @rows 0-9 cols 1-48
      |KeyBoard  Setup Mode,   Use the function keys to|
      |                                                |
      |                                                |
      |                                                |
      |                                                |
      |   F1)  BackSpace Interpretation = DELETE       |
      |                                                |
      |   F2)  KeyClick is OFF                         |
      |                                                |
      |   F3)  Key Pad is set to NUMERIC               |
      @attrs r=70 n=07
      |rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr|
      |rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr|
      |rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr|
      |rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr|
      |rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr|
      |rrnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnrrrr|
      |rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr|
      |rrnnnnnnnnnnnnnnnnnnnnnrrrrrrrrrrrrrrrrrrrrrrrrr|
      |rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr|
      |rrnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnrrrrrrrrrrr|
    )");
    EXPECT_SCREEN(m, R"(
      @rows 24-24 cols 1-40
      |  ESC) or F10)   Exit KeyBoard Setup    |
      @attrs r=70 n=07
      |rrnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnrrrr|
    )");
}

void ExpectSame(const ScreenSnapshot& before, const ScreenSnapshot& after)
{
    EXPECT_EQ(before.Rows, after.Rows);
    EXPECT_EQ(before.Attributes, after.Attributes);
    EXPECT_EQ(before.CursorRow, after.CursorRow);
    EXPECT_EQ(before.CursorColumn, after.CursorColumn);
}

struct LeavingCase {
    const char* Name;
    KeyCode Opening;
    KeyCode Leaving;
};

const LeavingCase LeavingCases[] = {
    {"Communications with Esc", KeyF5, KeyEsc}, {"Communications with F10", KeyF5, KeyF10},
    {"Video with Esc", KeyF6, KeyEsc},          {"Video with F10", KeyF6, KeyF10},
    {"KeyBoard with Esc", KeyF7, KeyEsc},       {"KeyBoard with F10", KeyF7, KeyF10},
    {"Emulation with Esc", KeyF8, KeyEsc},      {"Emulation with F10", KeyF8, KeyF10},
    {"File with Esc", KeyF9, KeyEsc},           {"File with F10", KeyF9, KeyF10},
};

class SetupFrameLeaving : public testing::TestWithParam<LeavingCase> {};
void PrintTo(const LeavingCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Leaving without an item key gives back the terminal screen, its attributes (bold text, the
// status line) and the cursor exactly as they were; F10 only leaves the screen.
TEST_P(SetupFrameLeaving, RestoresTheTerminalScreenUnchanged)
{
    Headless m;
    m.HostSends("plain \x1b[1mbold\x1b[0m\r\n\x1b[7mreverse\x1b[0m at 3,5\x1b[3;5H");
    m.RunUntilIdle();
    const ScreenSnapshot before = Take(m);
    PressKeys(m, {GetParam().Opening, GetParam().Leaving});
    ExpectSame(before, Take(m));
    EXPECT_FALSE(m.Ended());
}

INSTANTIATE_TEST_SUITE_P(SetupFrame, SetupFrameLeaving, testing::ValuesIn(LeavingCases),
                         NameFromDescription());

TEST(SetupFrame, F10InAScreenLeavesItAndASecondF10EndsTheProgram)
{
    Headless m;
    PressKeys(m, {KeyF8, KeyF10});
    ASSERT_FALSE(m.Ended());
    m.HostSends("still here");
    m.RunUntilIdle();
    EXPECT_SCREEN(m, R"( @rows 1-1 cols 1-10
                         |still here| )");
    m.Press(KeyF10);
    m.RunUntilEnd();
    EXPECT_EQ(m.ExitCode(), 0);
}

// Each item key changes its own line and no other; a key pressed again steps on. The keys of a
// row's steps are pressed in turn, each step's picture checked after its keys.
struct ItemKeyStep {
    std::vector<KeyCode> Keys;
    const char* Picture;
};
struct ItemKeyCase {
    const char* Name;
    std::vector<ItemKeyStep> Steps;
    bool Silent;  // the keys sound no tone
};

const ItemKeyCase ItemKeyCases[] = {
    {"Video",
     {
         {{KeyF6, KeyF1},
          R"(
      @rows 4-10 cols 1-50
      |                                                  |
      |   F1)  Video Snow Retrace Wait = ON              |
      |                                                  |
      |   F2)  Foreground Color = LIGHTGRAY              |
      |                                                  |
      |   F3)  Background Color = BLACK                  |
      |                                                  |
    )"},
         {{KeyF1, KeyF2, KeyF3, KeyF3},
          R"(
      @rows 4-10 cols 1-50
      |                                                  |
      |   F1)  Video Snow Retrace Wait = OFF             |
      |                                                  |
      |   F2)  Foreground Color = DARKGRAY               |
      |                                                  |
      |   F3)  Background Color = GREEN                  |
      |                                                  |
    )"},
     },
     true},
    {"KeyBoard",
     {
         {{KeyF7, KeyF1},
          R"(
      @rows 4-10 cols 1-50
      |                                                  |
      |   F1)  BackSpace Interpretation = BACKSPACE      |
      |                                                  |
      |   F2)  KeyClick is OFF                           |
      |                                                  |
      |   F3)  Key Pad is set to NUMERIC                 |
      |                                                  |
    )"},
         {{KeyF1, KeyF2, KeyF3},
          R"(
      @rows 4-10 cols 1-50
      |                                                  |
      |   F1)  BackSpace Interpretation = DELETE         |
      |                                                  |
      |   F2)  KeyClick is ON                            |
      |                                                  |
      |   F3)  Key Pad is set to APPLICATION             |
      |                                                  |
    )"},
     },
     false},
    {"Emulation",
     {
         {{KeyF8, KeyF2, KeyF4, KeyF5},
          R"(
      @rows 6-20 cols 1-50
      |                                                  |
      |   F1)  Origin Mode is ABSOLUTE                   |
      |                                                  |
      |   F2)  Insert/Replace mode is set to INSERT      |
      |                                                  |
      |   F3)  Auto Wrap mode is OFF                     |
      |                                                  |
      |   F4)  New Line mode is ON                       |
      |                                                  |
      |   F5)  Cursor is HIDDEN                          |
      |                                                  |
      |   F6)  Background is NORMAL                      |
      |                                                  |
      |   F7)  Logical Screen width is 80 columns        |
      |                                                  |
    )"},
         {{KeyF1, KeyF3, KeyF6, KeyF7},
          R"(
      @rows 7-19 cols 1-50
      |   F1)  Origin Mode is RELATIVE                   |
      |                                                  |
      |   F2)  Insert/Replace mode is set to INSERT      |
      |                                                  |
      |   F3)  Auto Wrap mode is ON                      |
      |                                                  |
      |   F4)  New Line mode is ON                       |
      |                                                  |
      |   F5)  Cursor is HIDDEN                          |
      |                                                  |
      |   F6)  Background is REVERSED                    |
      |                                                  |
      |   F7)  Logical Screen width is 132 columns       |
    )"},
         {{KeyF7},
          R"( @rows 19-19 cols 1-50
                         |   F7)  Logical Screen width is 80 columns        | )"},
     },
     false},
};

class SetupItemKeys : public testing::TestWithParam<ItemKeyCase> {};
void PrintTo(const ItemKeyCase& c, std::ostream* os)
{
    *os << c.Name;
}

TEST_P(SetupItemKeys, ChangeOnlyTheirLine)
{
    Headless m;
    for (const ItemKeyStep& step : GetParam().Steps) {
        PressKeys(m, step.Keys);
        EXPECT_SCREEN(m, step.Picture);
    }
    if (GetParam().Silent) {
        EXPECT_TRUE(m.Tones().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(SetupFrame, SetupItemKeys, testing::ValuesIn(ItemKeyCases),
                         NameFromDescription());

struct IgnoredCase {
    const char* Name;
    KeyCode Opening;
    std::vector<KeyCode> Ignored;
};

// Keys that are not the screen's item keys: Ctrl+[ (character 27 but not Esc), a shifted
// function key, F8 and F9 on every screen, and the function keys past a screen's last item.
const IgnoredCase IgnoredCases[] = {
    {"Communications",
     KeyF5,
     {KeyCtrlLeftBracket, KeyShiftF1, KeyF6, KeyF7, KeyF8, KeyF9, KeyLetterA}},
    {"Video", KeyF6, {KeyCtrlLeftBracket, KeyShiftF1, KeyF4, KeyF5, KeyF8, KeyF9, KeyBackspace}},
    {"KeyBoard", KeyF7, {KeyCtrlLeftBracket, KeyShiftF1, KeyF4, KeyF7, KeyF8, KeyF9}},
    {"Emulation", KeyF8, {KeyCtrlLeftBracket, KeyShiftF1, KeyF8, KeyF9}},
    {"File", KeyF9, {KeyCtrlLeftBracket, KeyShiftF1, KeyF3, KeyF6, KeyF8, KeyF9}},
};

class SetupFrameIgnoredKeys : public testing::TestWithParam<IgnoredCase> {};
void PrintTo(const IgnoredCase& c, std::ostream* os)
{
    *os << c.Name;
}

TEST_P(SetupFrameIgnoredKeys, ChangeNothingAndLeaveTheScreenOpen)
{
    Headless m;
    PressKeys(m, {GetParam().Opening});
    const ScreenSnapshot shown = Take(m);
    PressKeys(m, GetParam().Ignored);
    ExpectSame(shown, Take(m));
    EXPECT_TRUE(m.Tones().empty());
    EXPECT_TRUE(m.Sent().empty()) << "no key reaches the host from a setup screen";
    EXPECT_FALSE(m.Ended());
}

INSTANTIATE_TEST_SUITE_P(SetupFrame, SetupFrameIgnoredKeys, testing::ValuesIn(IgnoredCases),
                         NameFromDescription());

size_t Clicks(const Headless& m)
{
    size_t clicks = 0;
    for (const Tone& tone : m.Tones()) clicks += tone.FrequencyHz == KeyClickHz;
    return clicks;
}

// Switching the click on makes the very next key click, the ignored ones and Esc included; the
// opening key of the next screen clicks too. Switching it off silences the next key at once.
TEST(SetupFrame, EveryKeyReadClicksWhileTheClickIsOn)
{
    Headless m;
    PressKeys(m, {KeyF7, KeyF2});
    EXPECT_EQ(Clicks(m), 0u);
    PressKeys(m, {KeyShiftF1, KeyEsc, KeyF6, KeyF10});
    EXPECT_EQ(Clicks(m), 4u);
    PressKeys(m, {KeyF7, KeyF2, KeyEsc});
    EXPECT_EQ(Clicks(m), 6u) << "F7 and F2 click, the Esc after the click went off does not";
}

TEST(SetupFrame, FormatNumberPadsToTheFieldWidthAndTheMinimumLength)
{
    EXPECT_EQ(FormatNumber(2400, 1, 5), "2400 ");
    EXPECT_EQ(FormatNumber(38400, 1, 5), "38400");
    EXPECT_EQ(FormatNumber(132, 1, 1), "132");
    EXPECT_EQ(FormatNumber(50, 1, 5), "50   ");
    EXPECT_EQ(FormatNumber(7, 3, 5), "  7  ");
    EXPECT_EQ(FormatNumber(4294967295u, 1, 1), "4294967295");
}

}  // namespace
