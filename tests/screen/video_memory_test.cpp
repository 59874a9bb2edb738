// Video memory access: the bound of the screen, the multitasker's shadow buffer and its refresh
// calls, and the CGA's snow-free writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine_testing.h"
#include "tests/screen/screen_fixture.h"

namespace {

constexpr uint16_t ShadowSegment = 0x5000;
constexpr uint16_t ShadowOffset = 0x0100;
constexpr size_t ScreenBytes = 25 * 80 * 2;

uint8_t* Shadow(size_t& size)
{
    return SegmentMemory(ShadowSegment, size);
}

// Where a write begun now at the first screen cell goes; it changes no cell and refreshes none.
ScreenWrite WriteTarget()
{
    const ScreenWrite write = BeginScreenWrite(0, 0, 1);
    EndScreenWrite(write, 0);
    return write;
}

TEST(VideoMemory, TextRunsOnIntoTheNextRowAndStopsAtTheLastCell)
{
    StartScreen();
    WriteStringAt(3, 76, 0, "abcdefg");
    EXPECT_EQ(ShownText(3, 77, 80), "abcd");
    EXPECT_EQ(ShownText(4, 1, 3), "efg");

    size_t size = 0;
    uint8_t* colour = SegmentMemory(0xB800, size);
    ASSERT_GT(size, ScreenBytes + 8);
    const std::vector<uint8_t> after(colour + ScreenBytes, colour + ScreenBytes + 8);
    WriteStringAt(24, 78, 1, "xyz!!!");
    PutCell('Q', 24, 80);  // the cell after the last one
    PutCell('Q', 25, 0);
    EXPECT_EQ(ShownText(24, 79, 80), "xy");
    EXPECT_EQ(std::vector<uint8_t>(colour + ScreenBytes, colour + ScreenBytes + 8), after)
        << "nothing may be written after the last screen cell";
}

TEST(VideoMemory, MonochromeWritesGoToB000)
{
    StartScreen({.Adapter = AdapterKind::Mda});
    WriteStringAt(2, 0, 0, "mono");
    size_t size = 0;
    const uint8_t* mono = SegmentMemory(0xB000, size);
    ASSERT_GE(size, ScreenBytes);
    EXPECT_EQ(mono[2 * 80 * 2], 'm');
    EXPECT_EQ(ShownText(2, 1, 4), "mono");
}

TEST(VideoMemory, WithoutAMultitaskerNoUpdateIsCalled)
{
    StartScreen();
    PutCell('a', 1, 0);
    WriteStringAt(2, 0, 0, "abc");
    EXPECT_FALSE(WriteTarget().Shadowed);
    EXPECT_TRUE(ShadowUpdates().empty());
    EXPECT_EQ(ShownChar(1, 0), 'a');
}

// Every write goes to the shadow buffer and reaches the display only through the update call,
// which names exactly the changed cells.
TEST(VideoMemory, ShadowBufferWritesAreReportedCellByCell)
{
    StartScreen();
    EnableShadowBuffer(ShadowSegment, ShadowOffset);
    const size_t before = ShadowUpdates().size();
    const uint16_t row2 = ShadowOffset + 2 * 80 * 2;

    struct Step {
        const char* What;
        void (*Run)();
        std::vector<ShadowUpdate> Updates;  // what the step adds
    };
    const Step steps[] = {
        {"PutCell", [] { PutCell('p', 2, 5); }, {{{ShadowSegment, row2 + 10}, 1}}},
        {"WriteStringAt", [] { WriteStringAt(2, 0, 0, "abc"); }, {{{ShadowSegment, row2}, 3}}},
        {"an empty text", [] { WriteStringAt(2, 0, 0, ""); }, {}},
        {"SaveScreen", SaveScreen, {}},
        {"RestoreScreen", RestoreScreen, {{{ShadowSegment, ShadowOffset}, 2000}}},
        {"SetScreenReverse", [] { SetScreenReverse(1); }, {{{ShadowSegment, ShadowOffset}, 2000}}},
        {"an insert at column 75",
         [] {
             SetupRecord.InsertMode = 1;
             CursorTo(75, 2);
             PutChar('i');
         },
         {{{ShadowSegment, row2 + 74 * 2}, 6}, {{ShadowSegment, row2 + 74 * 2}, 1}}},
    };
    size_t seen = before;
    for (const Step& step : steps) {
        step.Run();
        EXPECT_TRUE(WriteTarget().Shadowed) << step.What;
        const std::vector<ShadowUpdate>& all = ShadowUpdates();
        ASSERT_EQ(all.size(), seen + step.Updates.size()) << step.What;
        for (size_t i = 0; i < step.Updates.size(); ++i) {
            EXPECT_EQ(all[seen + i].FirstCell.Segment, step.Updates[i].FirstCell.Segment);
            EXPECT_EQ(all[seen + i].FirstCell.Offset, step.Updates[i].FirstCell.Offset)
                << step.What;
            EXPECT_EQ(all[seen + i].Cells, step.Updates[i].Cells) << step.What;
        }
        seen = all.size();
    }
    size_t size = 0;
    const uint8_t* shadow = Shadow(size);
    ASSERT_GE(size, ShadowOffset + ScreenBytes);
    EXPECT_EQ(shadow[row2 + 10], 'p');
    EXPECT_EQ(ShownText(2, 1, 6), "abc  p");
    EXPECT_EQ(ShownChar(2, 74), 'i');
}

TEST(VideoMemory, ACellWrittenWithoutItsUpdateDoesNotReachTheDisplay)
{
    StartScreen();
    EnableShadowBuffer(ShadowSegment, ShadowOffset);
    // A bulk write whose caller reports no changed cells: the shadow holds the cell, the display
    // does not.
    const ScreenWrite write = BeginScreenWrite(3, 0, 1);
    PokeWord(write.Segment, write.Offset, 0x0758);
    EndScreenWrite(write, 0);
    size_t size = 0;
    EXPECT_EQ(Shadow(size)[ShadowOffset + 3 * 80 * 2], 'X');
    EXPECT_NE(ShownChar(3, 0), 'X');
}

TEST(VideoMemory, ShadowAtAnOffsetIsNotWrittenPastTheScreen)
{
    StartScreen();
    EnableShadowBuffer(ShadowSegment, ShadowOffset);
    size_t size = 0;
    uint8_t* shadow = Shadow(size);
    ASSERT_GT(size, ShadowOffset + ScreenBytes + 8);
    const std::vector<uint8_t> after(shadow + ShadowOffset + ScreenBytes,
                                     shadow + ShadowOffset + ScreenBytes + 8);
    WriteStringAt(24, 78, 0, "xyz!!!");
    PutCell('Q', 24, 81);
    EXPECT_EQ(std::vector<uint8_t>(shadow + ShadowOffset + ScreenBytes,
                                   shadow + ShadowOffset + ScreenBytes + 8),
              after);
    EXPECT_EQ(ShadowUpdates().back().Cells, 2);
}

TEST(VideoMemory, SameSegmentWithAnOffsetCountsAsShadowed)
{
    StartScreen();
    EnableShadowBuffer(0xB800, 0x1000);
    PutCell('s', 0, 0);
    const ScreenWrite write = WriteTarget();
    EXPECT_TRUE(write.Shadowed);
    EXPECT_EQ(write.Offset, 0x1000);
    size_t size = 0;
    EXPECT_EQ(SegmentMemory(0xB800, size)[0x1000], 's');
}

// With SnowCheck on a bulk write blanks the picture once and switches it on again; a single cell
// waits for the retrace but leaves the picture on.
TEST(VideoMemory, SnowFreeWritesBlankThePictureForBulkWritesOnly)
{
    StartScreen({.Adapter = AdapterKind::Cga, .Loaded = true, .SnowCheck = 1});
    struct Case {
        const char* What;
        void (*Run)();
        uint32_t Blanked;
    };
    const Case cases[] = {
        {"a text", [] { WriteStringAt(1, 0, 0, "snow"); }, 1},
        {"an empty text", [] { WriteStringAt(1, 0, 0, ""); }, 1},
        {"a cell", [] { PutCell('c', 2, 0); }, 0},
        {"screen reverse", [] { SetScreenReverse(1); }, 1},
        {"save and restore",
         [] {
             SaveScreen();
             RestoreScreen();
         },
         2},
    };
    for (const Case& c : cases) {
        const uint32_t before = CgaPictureOffCount();
        c.Run();
        EXPECT_EQ(CgaPictureOffCount() - before, c.Blanked) << c.What;
        EXPECT_TRUE(InspectDisplay().PictureOn) << c.What;
    }
    EXPECT_EQ(ShownText(1, 1, 4), "snow");
    EXPECT_EQ(ShownChar(2, 0), 'c');
}

TEST(VideoMemory, AboveMode7ThePictureIsNeverSwitchedOff)
{
    StartScreen({.Adapter = AdapterKind::Cga, .Loaded = true, .SnowCheck = 1});
    Startup.VideoMode = 0x13;  // no mode-control value to restore the picture with
    const uint32_t before = CgaPictureOffCount();
    WriteStringAt(1, 0, 0, "dark?");
    EXPECT_EQ(CgaPictureOffCount(), before);
    EXPECT_TRUE(InspectDisplay().PictureOn);
}

}  // namespace
