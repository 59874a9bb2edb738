// Auto-wrap where the wrap's move to column 1 is refused: in origin mode with the cursor below
// the scrolling region. The characters stay at the right margin, as without auto-wrap, instead
// of running on into the next screen row with the column growing past the screen.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/headless.h"
#include "tests/support/screen_picture.h"

namespace {

// Region 5..20, the cursor to row 22 before origin mode is set, auto-wrap on.
const std::string BelowTheRegion = "\x1b[5;20r\x1b[22;1H\x1b[?6h\x1b[?7h";

std::string Alphabet(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('A' + i % 26);
    return text;
}

TEST(AutoWrapRefused, KeepsTheCharactersAtTheRightMargin)
{
    Headless m;
    m.HostSends(BelowTheRegion + Alphabet(85));
    m.RunUntilIdle();
    EXPECT_SCREEN(m, R"(
        @rows 22-24 cols 76-80
        |XYZAB|
        |    C|
        |    G|
        @rows 23-24 cols 1-2
        |  |
        |  |
        @cursor 24,80 )");
}

TEST(AutoWrapRefused, ALongRunLeavesTheCursorOnTheScreenAndInsertModeWorks)
{
    Headless m;
    m.HostSends(BelowTheRegion + std::string(40000, 'x') + "\x1b[4hY");
    m.RunUntilIdle();
    EXPECT_SCREEN(m, R"(
        @rows 21-24 cols 1-2
        |  |
        |xx|
        |  |
        |  |
        @rows 23-24 cols 79-80
        | x|
        | Y|
        @cursor 24,80 )");
}

}  // namespace
