// The terminal's screen as the host drives it: cursor moves and their edge cases, the scrolling
// region, erasing, insert mode, character sets, tab stops and the 132-column width on an
// 80-column screen. Each case is the bytes the host sends after start-up and the screen then.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/setup_image.h"
#include "platform/machine_testing.h"
#include "tests/screen/screen_fixture.h"
#include "tests/support/headless.h"
#include "tests/support/screen_picture.h"

namespace {

struct ScreenCase {
    const char* Name;
    std::string Input;
    const char* Picture;
};
void PrintTo(const ScreenCase& c, std::ostream* os)
{
    *os << Visible(c.Input);
}

std::string Row80(char first)
{
    std::string row;
    for (int i = 0; i < 80; ++i) row += static_cast<char>(first + i % 10);
    return row;
}

const ScreenCase CursorCases[] = {
    {"moves are never clamped to the edge",
     // CUB 5 at column 3, BS at column 1 and CUF past the width are all ignored.
     "ab\x1b[5Dc\r\bX\x1b[100CY",
     R"(
       @rows 1-1 cols 1-4
       |XYc |
       @cursor 1,3
     )"},
    {"a position off the screen is ignored", "\x1b[5;5H\x1b[30;1H\x1b[1;100Hz",
     R"(
       @rows 5-5 cols 4-6
       | z |
       @cursor 5,6
     )"},
    {"after the last column CUU and CUD are ignored, the next character replaces the last",
     "\x1b[3;75HABCDEF\x1b[A\x1b[BQ",
     R"(
       @rows 2-4 cols 75-80
       |      |
       |ABCDEQ|
       |      |
       @cursor 3,80
     )"},
    {"BS after the last column goes to the last column", "\x1b[3;75HABCDEF\bZ",
     R"(
       @rows 3-3 cols 75-80
       |ABCDEZ|
     )"},
    {"origin mode counts rows from the region and keeps the cursor inside it",
     // CUP 1;1 is row 5; CUP 17;1 (row 21) is ignored; CUD from row 20 is ignored; CR and BS
     // stay on the row.
     "\x1b[5;20r\x1b[?6h\x1b[1;1HA\x1b[17;1HB\x1b[16;1HC\x1b[BD\rE\bF",
     R"(
       @rows 4-5 cols 1-3
       |   |
       |AB |
       @rows 20-21 cols 1-3
       |FD |
       |   |
     )"},
    {"origin mode with the cursor outside the region ignores CR and relative moves",
     "\x1b[5;20r\x1b[?6hxy\r\x1b[BZ",
     R"(
       @rows 1-2 cols 1-4
       |xyZ |
       |    |
     )"},
    {"DECSTBM 10;5 is ignored and does not home the cursor", "\x1b[3;3H\x1b[10;5rX\x1b[24;1H\nY",
     R"(
       @rows 2-3 cols 1-3
       |  X|
       |   |
       @rows 24-24 cols 1-2
       |Y |
     )"},
    {"a one-row region: index on it blanks that row only",
     "\x1b[6;1Hsix\x1b[7;1Hseven\x1b[8;1Height\x1b[7;7r\x1b[7;3H\n",
     R"(
       @rows 6-8 cols 1-5
       |six  |
       |     |
       |eight|
       @cursor 7,3
     )"},
    {"DECSTBM without parameters gives the whole area and homes the cursor",
     // The index on row 10 would scroll "five" away if the region were still 5..10.
     "\x1b[5;1Hfive\x1b[5;10r\x1b[8;8H\x1b[rH\x1b[10;1H\nL",
     R"(
       @rows 1-1 cols 1-4
       |H   |
       @rows 5-5 cols 1-4
       |five|
       @rows 11-11 cols 1-4
       |L   |
     )"},
};

const ScreenCase ScrollEraseCases[] = {
    {"index at the region's bottom scrolls only the region, the new row in NormalAttribute",
     // The screen is reversed (Screen.NormalAttribute 70h) and bold is on (Screen.CurrentAttribute
     // 78h).
     "\x1b[1;1H1\x1b[2;1H2\x1b[3;1H3\x1b[4;1H4\x1b[5;1H5\x1b[?5h\x1b[1m\x1b[2;4r\x1b[4;1H\n",
     R"(
       @rows 1-5 cols 1-2
       |1 |
       |3 |
       |4 |
       |  |
       |5 |
       @attrs r=70
       |rr|
       |rr|
       |rr|
       |rr|
       |rr|
       @cursor 4,1
     )"},
    {"index on row 24 below the region and reverse index on row 1 above it do nothing",
     "\x1b[1;1Htop\x1b[24;1Hlast\x1b[2;4r\x1b[24;1H\n\x1b[1;1H\x1bM",
     R"(
       @rows 1-2 cols 1-4
       |top |
       |    |
       @rows 23-24 cols 1-4
       |    |
       |last|
       @cursor 1,1
     )"},
    {"reverse index at the region's top scrolls the region down",
     "\x1b[3;1Hthree\x1b[4;1Hfour\x1b[3;4r\x1b[3;1H\x1bM",
     R"(
       @rows 3-5 cols 1-5
       |     |
       |three|
       |     |
     )"},
    {"EL 1 clears up to the cursor cell, cursor cell included", "Hello World\x1b[1;6H\x1b[1K",
     R"(
       @rows 1-1 cols 1-12
       |      World |
       @cursor 1,6
     )"},
    {"EL 2 clears the whole row; ED 2 keeps the status line and the cursor",
     "\x1b[2;1Hrow two\x1b[3;1Hrow three\x1b[2;4H\x1b[2K\x1b[3;2H\x1b[2J",
     R"(
       @rows 0-3 cols 1-10
       | F5-Commun|
       |          |
       |          |
       |          |
       @cursor 3,2
     )"},
    {"ED 0 and ED 1 erase from and up to the cursor",
     "\x1b[1;1Haaaa\x1b[2;1Hbbbb\x1b[3;1Hcccc\x1b[2;3H\x1b[J\x1b[1;1H\x1b[4;1Hdddd\x1b[4;2H\x1b[1J",
     R"(
       @rows 1-4 cols 1-5
       |     |
       |     |
       |     |
       |  dd |
     )"},
};

const ScreenCase OutputCases[] = {
    {"insert mode at column 10 shifts the rest of the row and loses the last cell",
     Row80('0') + "\x1b[4h\x1b[1;10HX",
     R"(
       @rows 1-1 cols 1-12
       |012345678X90|
       @rows 1-1 cols 78-80
       |678|
     )"},
    {"insert mode at column 81 shifts nothing and writes over column 1 of the next row",
     "\x1b[2;1Habc\x1b[1;1H\x1b[?7h" + Row80('0') + "\x1b[4hY",
     R"(
       @rows 1-2 cols 78-80
       |789|
       |   |
       @rows 2-2 cols 1-4
       |Ybc |
     )"},
    {"auto-wrap waits for the next character and scrolls at the region's bottom",
     "\x1b[?7h\x1b[24;1H" + Row80('0') + "\r\nZ",
     R"(
       @rows 23-24 cols 1-3
       |012|
       |Z  |
     )"},
    {"without auto-wrap the last column takes the last character", "\x1b[2;1H" + Row80('a') + "xyz",
     R"(
       @rows 2-3 cols 77-80
       |ghiz|
       |    |
       @cursor 2,80
     )"},
    {"special graphics glyphs in G0", "\x1b(0lqkx_~`af\x1b(Blqk",
     R"(
       @glyphs L=DA Q=C4 K=BF X=B3 D=07 O=04 C=B0 G=F8
       @rows 1-1 cols 1-14
       |LQKX DOCGlqk  |
     )"},
    {"the UK set shows the pound sign for # only", "\x1b(A#a$\x1b(B#",
     R"(
       @glyphs P=9C
       @rows 1-1 cols 1-5
       |Pa$# |
     )"},
    {"SO and SI switch between G1 and G0; DEL is its own glyph in every set",
     "\x1b)0\x0eq\x7f\x0fq\x7f",
     R"(
       @glyphs Q=C4 T=7F
       @rows 1-1 cols 1-5
       |QTqT |
     )"},
    {"tab stops after reset are every eighth column; none past the width", "\tA\tB\x1b[2;73H\tC",
     R"(
       @rows 1-2 cols 8-10
       | A |
       |   |
       @rows 1-1 cols 16-18
       | B |
       @rows 2-2 cols 72-75
       | C  |
     )"},
    {"HTS sets a stop, TBC 3 clears them all", "\x1b[1;5H\x1bH\r\tD\x1b[3g\x1b[2;1H\tE",
     R"(
       @rows 1-2 cols 1-6
       |    D |
       |E     |
     )"},
    {"TBC 0 clears the stop at the cursor only", "\x1b[1;9H\x1b[g\r\tT",
     R"(
       @rows 1-1 cols 16-18
       | T |
     )"},
    {"width 132 on 80 columns: columns 81 to 132 are the start of the next screen row",
     "\x1b[2;1Hold\x1b[?3h\x1b[1;1H" + Row80('0') + "abcdefghij",
     R"(
       @rows 1-2 cols 78-80
       |789|
       |   |
       @rows 2-2 cols 1-12
       |abcdefghij  |
       @cursor 1,80
     )"},
};

class ScreenOutput : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenOutput, ShowsTheExpectedScreen)
{
    const ScreenCase& c = GetParam();
    Headless m;
    m.HostSends(c.Input);
    m.RunUntilIdle();
    EXPECT_SCREEN(m, c.Picture) << c.Name << "\ninput: " << Visible(c.Input);
}

INSTANTIATE_TEST_SUITE_P(Cursor, ScreenOutput, ::testing::ValuesIn(CursorCases),
                         [](const auto& info) { return CaseName(info.param.Name); });
INSTANTIATE_TEST_SUITE_P(ScrollErase, ScreenOutput, ::testing::ValuesIn(ScrollEraseCases),
                         [](const auto& info) { return CaseName(info.param.Name); });
INSTANTIATE_TEST_SUITE_P(Output, ScreenOutput, ::testing::ValuesIn(OutputCases),
                         [](const auto& info) { return CaseName(info.param.Name); });

// Row 24 at width 132: the columns past the 80th fall after the last screen cell and are dropped;
// nothing is written after the screen in the video buffer.
TEST(ScreenWidth, ColumnsPastTheLastCellOfTheScreenAreDropped)
{
    Headless m;
    size_t size = 0;
    const uint8_t* colour = SegmentMemory(0xB800, size);
    ASSERT_GT(size, 4000u + 132 * 2);
    const std::vector<uint8_t> after(colour + 4000, colour + 4000 + 132 * 2);
    m.HostSends("\x1b[?3h\x1b[24;1H" + Row80('0') + std::string(52, '#'));
    m.RunUntilIdle();
    EXPECT_SCREEN(m, R"(
      @rows 24-24 cols 77-80
      |6789|
      @cursor 24,80
    )");
    EXPECT_EQ(std::vector<uint8_t>(colour + 4000, colour + 4000 + 132 * 2), after);
}

// SetScreenWidth erases, homes and ends origin mode even when the width does not change.
TEST(ScreenWidth, ColumnModeErasesHomesAndEndsOriginMode)
{
    Headless m;
    m.HostSends("\x1b[5;20r\x1b[?6h\x1b[3;3Hxx\x1b[?3l\x1b[2;2HA");
    m.RunUntilIdle();
    EXPECT_SCREEN(m, R"(
      @rows 1-4 cols 1-4
      |    |
      | A  |
      |    |
      |    |
      @rows 7-7 cols 1-5
      |     |
    )");
}

TEST(CursorSaveRestore, RestoresPositionCharsetsAndOriginMode)
{
    Headless m;
    m.HostSends(
        "\x1b[5;20r\x1b)0\x0e\x1b[?6h\x1b[3;7H\x1b"
        "7"
        "\x0f\x1b[?6l\x1b[1;1Hq\x1b"
        "8q");
    m.RunUntilIdle();
    EXPECT_SCREEN(m, R"(
      @glyphs Q=C4
      @rows 1-1 cols 1-2
      |q |
      @rows 7-7 cols 6-9
      | Q  |
    )");
}

}  // namespace

namespace {

// A setup file of the initial values but ScreenReverse 1. ScreenInit draws an unreversed screen;
// the first reset must show the loaded ScreenReverse, and a later reset must leave the reversed
// screen as it is.
TEST(ScreenReverse, LoadedFromTheSetupFileIsShownFromStartUpAndKeptByAReset)
{
    SetupRecordFields settings;
    settings.ScreenReverse = 1;
    Headless m(WithSetupFile(settings));
    const char* reversed = R"(
      @rows 0-1 cols 1-3
      | F5|
      |   |
      @attrs n=07 r=70
      |nnn|
      |rrr|
    )";
    EXPECT_SCREEN(m, reversed);
    m.HostSends(
        "\x1b"
        "c");
    m.RunUntilIdle();
    EXPECT_SCREEN(m, reversed);
    m.HostSends("\x1b[?5l");
    m.RunUntilIdle();
    EXPECT_SCREEN(m, R"(
      @rows 0-1 cols 1-3
      | F5|
      |   |
      @attrs n=07 r=70
      |rrr|
      |nnn|
    )");
}

TEST(ScreenInit, NoMemoryForTheSaveBufferEndsTheProgram)
{
    HeadlessOptions options;
    options.Start = false;
    Headless m(options);
    FailHeapAllocations(true);
    m.Start();
    ASSERT_TRUE(m.Ended());
    EXPECT_EQ(m.ExitCode(), 1);
    EXPECT_NE(m.Console().find("No memory available for video screen save buffer"),
              std::string::npos);
}

}  // namespace
