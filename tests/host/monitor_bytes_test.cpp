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
#include "tests/support/pseudo_terminal.h"

namespace {

constexpr int Columns = 80;

// The machine powered on and the monitor started on a 30x100 pseudo-terminal that takes the
// place of standard input and output for the test.
class MonitorBytes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Terminal.Open(30, 100, true));
        std::fflush(stdout);
        SavedIn = dup(STDIN_FILENO);
        SavedOut = dup(STDOUT_FILENO);
        dup2(Terminal.Slave, STDIN_FILENO);
        dup2(Terminal.Slave, STDOUT_FILENO);
        setenv("TERM", "xterm-256color", 1);
        PowerOn(MachineConfig{}, MachineHooks{});
        std::string message;
        Started = StartMonitor(message);
        DrawMonitor();
        Drain();
    }

    void TearDown() override { Finish(); }

    // The monitor stopped and standard input and output given back, so that what the test
    // reports after it reaches the test's own output.
    void Finish()
    {
        if (Terminal.Master < 0) return;
        StopMonitor();
        Drain();
        std::fflush(stdout);
        dup2(SavedIn, STDIN_FILENO);
        dup2(SavedOut, STDOUT_FILENO);
        close(SavedIn);
        close(SavedOut);
        Terminal.Close();
    }

    // Everything written to the user's terminal since the last call.
    size_t Drain()
    {
        std::fflush(stdout);
        size_t total = 0;
        char buffer[65536];
        for (ssize_t got; (got = read(Terminal.Master, buffer, sizeof buffer)) > 0;)
            total += static_cast<size_t>(got);
        return total;
    }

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

    PseudoTerminal Terminal;  // the user's terminal
    int SavedIn = -1, SavedOut = -1;
    bool Started = false;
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
