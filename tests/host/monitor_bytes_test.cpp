// The monitor under a flood: what one redraw writes to the user's terminal depends on the cells
// that changed since the last one, not on how often they were written in between. The monitor
// draws into a pseudo-terminal standing in for the user's terminal; the bytes it writes there
// are counted per redraw. Cells are 0-based screen rows and columns.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/monitor.h"
#include "platform/machine.h"
#include "tests/support/monitor_terminal.h"

namespace {

constexpr int Columns = 80;

class MonitorBytes : public MonitorOnTerminal {
protected:
    // How many bytes were written to the user's terminal since the last call.
    size_t Drain() { return TakeDrawn().size(); }

    size_t Redraw()
    {
        DrawMonitor();
        return Drain();
    }

    static void Put(int row, int column, char character, uint8_t attribute = 0x07)
    {
        size_t size = 0;
        uint8_t* memory = SegmentMemory(0xB800, size);
        memory[(row * Columns + column) * 2] = static_cast<uint8_t>(character);
        memory[(row * Columns + column) * 2 + 1] = attribute;
    }
};

TEST_F(MonitorBytes, ARedrawWithNothingChangedWritesNothing)
{
    const size_t bytes = Redraw();
    Finish();
    ASSERT_TRUE(Started);
    EXPECT_EQ(bytes, 0u);
}

// A thousand screens' worth of writes to one row between two redraws, ending in a row that
// differs from what was drawn in eight cells: the redraw writes those eight cells with a cursor
// move there and back and a rendition or two (some 50 bytes with xterm-256color), less than the
// row alone would cost.
TEST_F(MonitorBytes, AFloodBetweenRedrawsCostsOnlyTheCellsThatChanged)
{
    for (int pass = 0; pass < 1000; ++pass) {
        for (int column = 0; column < Columns; ++column)
            Put(5, column, static_cast<char>('a' + (pass + column) % 26));
    }
    for (int column = 0; column < Columns; ++column) Put(5, column, ' ');
    for (int column = 10; column < 18; ++column) Put(5, column, 'x');
    const size_t bytes = Redraw();
    const size_t again = Redraw();
    Finish();
    ASSERT_TRUE(Started);
    std::printf("one redraw after a flood leaving 8 changed cells: %zu bytes\n", bytes);
    EXPECT_GT(bytes, 8u);
    EXPECT_LE(bytes, 8u + 64u);
    EXPECT_EQ(again, 0u);
}

// Every cell of the screen changed (as after a scroll of all 25 rows): one redraw stays within a
// few bytes a cell, whatever number of scrolls made it.
TEST_F(MonitorBytes, AWholeScreenChangeCostsAFewBytesACell)
{
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < Columns; ++column)
            Put(row, column, static_cast<char>('A' + (row + column) % 26));
    }
    const size_t bytes = Redraw();
    Finish();
    ASSERT_TRUE(Started);
    std::printf("one redraw of 2000 changed cells: %zu bytes\n", bytes);
    EXPECT_GE(bytes, 2000u);
    EXPECT_LE(bytes, 2000u * 2);
}

}  // namespace
