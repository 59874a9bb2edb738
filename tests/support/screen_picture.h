// The screen notation of the tests, and the matcher that compares a machine's screen with it;
// a whole-screen snapshot for tests that compare one moment with another.
//
//   @rows a-b cols c-d   the part of the screen compared, in terminal coordinates: rows are
//                        screen rows (0 is the status line, 1-24 the terminal), columns 1-based
//   |....|               one row each, in order, fenced so that trailing blanks show
//   @cursor r,c          the BIOS cursor in the same coordinates (r 25: parked below the screen)
//   @attrs a=07 b=70     a one-letter legend of attribute bytes, followed by one |....| map line
//                        per row of the picture
//   @glyphs q=C4 l=DA    letters that stand for code page 437 bytes in the rows
//
// Blank lines and leading blanks before a directive or a fence are ignored. On a mismatch the
// message shows the expected and the actual picture in the same notation, with ^ under each
// column that differs.
//
// Also accepted: "@rows a" for a single row, and @rows without "cols" for every column; several
// @rows sections in one picture, each with its own @attrs. A blank in a row is the byte 20h
// only. In the actual picture a byte that is neither printable ASCII nor named by a letter shows
// as '?', with a note of its value below. To show the input too:
//   EXPECT_SCREEN(m, picture) << "input: " << Visible(input);
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/headless.h"

::testing::AssertionResult ScreenMatches(const Headless& machine, std::string_view picture);

#define EXPECT_SCREEN(machine, picture) EXPECT_TRUE(ScreenMatches((machine), (picture)))
#define ASSERT_SCREEN(machine, picture) ASSERT_TRUE(ScreenMatches((machine), (picture)))

// Everything the screen shows at one moment: the text of all 25 rows, every cell's attribute,
// and the cursor, to check that something leaves the screen exactly as it was.
struct ScreenSnapshot {
    std::vector<std::string> Rows;
    std::vector<std::vector<uint8_t>> Attributes;
    int CursorRow = 0;
    int CursorColumn = 0;
    bool operator==(const ScreenSnapshot&) const = default;
};

ScreenSnapshot Take(const Headless& machine);

// The bytes with controls made visible: <ESC>[K, <CR><LF>, <00>, <9B>.
std::string Visible(std::string_view bytes);
