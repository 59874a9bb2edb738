// Screen start-up: the colours and SnowCheck defaults, the status line, and the save buffer's
// round trip around a setup screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/screen/screen_fixture.h"

namespace {

const std::string StatusText =
    " F5-Communications  F6-Video  F7-Keyboard  F8-VT emulation  F9-File    F10-Exit ";

struct StatusCase {
    const char* What;
    ScreenStart Start;
    uint8_t Normal;
    uint8_t Reverse;
};
void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.What;
}

const StatusCase StatusCases[] = {
    {"colour, grey on black", {}, 0x07, 0x70},
    {"colour, yellow on blue", {.ScreenAttribute = 0x1E}, 0x1E, 0x69},
    {"mono", {.Adapter = AdapterKind::Mda}, 0x07, 0x70},
    {"colours from the setup file",
     {.Loaded = true, .Foreground = 0x0F, .Background = 1},
     0x1F,
     0x79},
};

class StatusLine : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusLine, InTheReverseOfTheScreenColours)
{
    const StatusCase& c = GetParam();
    StartScreen(c.Start);
    EXPECT_EQ(Screen.NormalAttribute, c.Normal);
    EXPECT_EQ(Screen.BaseAttribute, c.Normal);
    EXPECT_EQ(Screen.ReverseAttribute, c.Reverse);
    EXPECT_EQ(SetupRecord.ForegroundColor, c.Normal & 0x0F);
    EXPECT_EQ(SetupRecord.BackgroundColor, c.Normal >> 4);
    EXPECT_EQ(ShownText(0, 1, 80), StatusText);
    for (int column = 0; column < 80; ++column) {
        ASSERT_EQ(ShownAttr(0, column), c.Reverse) << "column " << column;
    }
    EXPECT_EQ(ShownChar(1, 0), ' ');
    EXPECT_EQ(ShownAttr(24, 79), c.Normal) << "the screen is cleared";
}

INSTANTIATE_TEST_SUITE_P(ScreenInit, StatusLine, ::testing::ValuesIn(StatusCases),
                         [](const auto& info) { return CaseName(info.param.What); });

TEST(ScreenInit, InAFortyColumnModeTheStatusLineRunsOnIntoRowOne)
{
    StartScreen({.Adapter = AdapterKind::Cga, .VideoMode = 1});
    EXPECT_EQ(Screen.Columns, 40);
    EXPECT_EQ(ShownText(0, 1, 40), StatusText.substr(0, 40));
}

struct SnowCase {
    const char* What;
    ScreenStart Start;
    uint8_t Expected;
};
void PrintTo(const SnowCase& c, std::ostream* os)
{
    *os << c.What;
}

const SnowCase SnowCases[] = {
    {"VGA", {.Adapter = AdapterKind::Vga}, 0},
    {"EGA", {.Adapter = AdapterKind::Ega}, 0},
    {"CGA", {.Adapter = AdapterKind::Cga}, 1},
    {"MDA", {.Adapter = AdapterKind::Mda}, 0},
    {"MDA, setup file with SnowCheck on",
     {.Adapter = AdapterKind::Mda, .Loaded = true, .SnowCheck = 1},
     0},
    {"VGA, setup file with SnowCheck on", {.Loaded = true, .SnowCheck = 1}, 1},
};

class SnowCheckDefault : public ::testing::TestWithParam<SnowCase> {};

TEST_P(SnowCheckDefault, IsOnOnlyForACga)
{
    const SnowCase& c = GetParam();
    StartScreen(c.Start);
    EXPECT_EQ(SetupRecord.SnowCheck, c.Expected) << c.What;
}

INSTANTIATE_TEST_SUITE_P(ScreenInit, SnowCheckDefault, ::testing::ValuesIn(SnowCases),
                         [](const auto& info) { return CaseName(info.param.What); });

// Every cell, the status line included, and the cursor come back as they were.
TEST(ScreenInit, SaveAndRestoreGiveTheScreenBackUnchanged)
{
    StartScreen();
    for (const uint8_t visible : {1, 0}) {
        for (int row = 1; row < 25; ++row) {
            for (int column = 0; column < 80; ++column) {
                PutCellWith(static_cast<uint8_t>(row * 7 + column),
                            static_cast<uint8_t>(row + column), row, column);
            }
        }
        SetCursorVisible(visible);
        CursorTo(33, 12);
        const std::vector<uint8_t> before(DisplayMemory(), DisplayMemory() + 25 * 80 * 2);

        SaveScreen();
        EXPECT_EQ(InspectDisplay().CursorRow, 25) << "the cursor is parked below the screen";
        for (int row = 0; row < 25; ++row) WriteStringAt(row, 0, row & 1, std::string(80, '#'));
        RestoreScreen();

        EXPECT_EQ(std::vector<uint8_t>(DisplayMemory(), DisplayMemory() + 25 * 80 * 2), before);
        if (visible) {
            EXPECT_EQ(InspectDisplay().CursorRow, 12);
            EXPECT_EQ(InspectDisplay().CursorColumn, 32);
        } else {
            EXPECT_EQ(InspectDisplay().CursorRow, 25) << "a hidden cursor stays hidden";
        }
    }
}

}  // namespace
