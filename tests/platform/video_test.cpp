// The BIOS video services on the emulated video memory: the initial screen, mode setting and the
// adapter probes, scrolling and blanking windows, the shadow buffer of a multitasker, memory
// bounds and the console's teletype output.
#include "tests/platform/powered_machine.h"

namespace {
constexpr uint16_t Colour = 0xB800;
constexpr uint16_t Mono = 0xB000;

// Row r of the screen filled with the letter 'a' + r in attribute 07h.
void FillRowsWithLetters()
{
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            PokeWord(Colour, static_cast<uint16_t>((row * 80 + column) * 2),
                     static_cast<uint16_t>(0x0700 | ('a' + row)));
        }
    }
}

// The characters of rows 0-4, columns 0-4.
std::vector<std::string> TopLeftCorner()
{
    std::vector<std::string> rows;
    for (int row = 0; row < 5; ++row) {
        std::string text;
        for (int column = 0; column < 5; ++column) text += static_cast<char>(CharAt(row, column));
        rows.push_back(text);
    }
    return rows;
}

class Video : public PoweredMachine {
protected:
    void With(AdapterKind adapter, uint8_t mode = 3)
    {
        MachineConfig config;
        config.Adapter = adapter;
        config.VideoMode = mode;
        PowerUp(config);
    }
};

TEST_F(Video, TheInitialScreenIsWhatThePromptLeft)
{
    MachineConfig config;
    config.ScreenAttribute = 0x1E;
    config.CursorRow = 12;
    config.CursorColumn = 40;
    PowerUp(config);
    EXPECT_EQ(CharAt(0, 0), ' ');
    EXPECT_EQ(AttrAt(24, 79), 0x1E);
    EXPECT_EQ(InspectDisplay().CursorRow, 12);
    EXPECT_EQ(InspectDisplay().CursorColumn, 40);
    EXPECT_EQ(BiosGetVideoMode(), 0x5003);
    BiosSetCursorPosition(12, 40);
    EXPECT_EQ(BiosReadCharacterAndAttribute(), 0x1E20);

    With(AdapterKind::Mda, 3);  // an MDA is always in mode 7
    EXPECT_EQ(BiosGetVideoMode(), 0x5007);
    EXPECT_EQ(InspectDisplay().Segment, Mono);
    size_t size = 0;
    EXPECT_EQ(DisplayMemory(), SegmentMemory(Mono, size));
    EXPECT_EQ(size, 4096u);
}

struct ModeCase {
    AdapterKind Adapter;
    uint8_t Mode;
    bool Set;
    uint8_t Columns;
};

TEST_F(Video, EachAdapterSetsItsOwnModes)
{
    const ModeCase cases[] = {
        {AdapterKind::Vga, 0x01, true, 40}, {AdapterKind::Vga, 0x07, true, 80},
        {AdapterKind::Vga, 0x13, true, 40}, {AdapterKind::Ega, 0x13, false, 0},
        {AdapterKind::Ega, 0x10, true, 80}, {AdapterKind::Cga, 0x06, true, 80},
        {AdapterKind::Cga, 0x07, false, 0}, {AdapterKind::Mda, 0x03, false, 0},
        {AdapterKind::Mda, 0x07, true, 80},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "adapter " << int(c.Adapter) << " mode " << int(c.Mode));
        With(c.Adapter, c.Adapter == AdapterKind::Mda ? 7 : 3);
        uint16_t before = BiosGetVideoMode();
        BiosSetCursorPosition(5, 5);
        size_t size = 0;
        uint8_t* display = SegmentMemory(InspectDisplay().Segment, size);
        display[0] = 'X';
        BiosSetVideoMode(c.Mode);
        if (c.Set) {
            EXPECT_EQ(BiosGetVideoMode(), c.Columns << 8 | c.Mode);
            EXPECT_EQ(PeekByte(BiosDataSegment, 0x49), c.Mode);
            EXPECT_EQ(InspectDisplay().CursorRow, 0);
            EXPECT_EQ(CharAt(0, 0), ' ');
            EXPECT_EQ(AttrAt(0, 0), 0x07);
        } else {
            EXPECT_EQ(BiosGetVideoMode(), before);
            EXPECT_EQ(InspectDisplay().CursorRow, 5);
            EXPECT_EQ(CharAt(0, 0), 'X');
        }
    }
}

TEST_F(Video, ModeSetWithBit7KeepsTheBuffer)
{
    PokeWord(Colour, 0, 0x1E41);
    BiosSetVideoMode(0x83);
    EXPECT_EQ(PeekWord(Colour, 0), 0x1E41);
    BiosSetVideoMode(0x03);
    EXPECT_EQ(PeekWord(Colour, 0), 0x0720);
}

struct ProbeCase {
    AdapterKind Adapter;
    uint8_t DisplayCombination;  // AL
    uint8_t EgaSwitches;         // CL after the probe with CL = 0Ch
    uint8_t EgaMiscInfo;         // 0040:0087
};

TEST_F(Video, TheAdapterProbesAnswerAsEachBiosDoes)
{
    const ProbeCase cases[] = {
        {AdapterKind::Vga, 0x1A, 0x09, 0x60},
        {AdapterKind::Ega, 0x00, 0x09, 0x60},
        {AdapterKind::Cga, 0x00, 0x0C, 0x00},
        {AdapterKind::Mda, 0x00, 0x0C, 0x00},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(int(c.Adapter));
        With(c.Adapter);
        EXPECT_EQ(BiosDisplayCombination(), c.DisplayCombination);
        EgaInformation passed{0xFF, 0x10, 0x00, 0x0C};
        EgaInformation answer = BiosEgaInformation(passed);
        EXPECT_EQ(answer.Cl, c.EgaSwitches);
        EXPECT_EQ(answer.Bh, c.EgaSwitches == 0x0C ? 0xFF : 0x00);
        EXPECT_EQ(PeekByte(BiosDataSegment, BiosDataEgaMiscInfo), c.EgaMiscInfo);
    }
}

struct ScrollCase {
    const char* Name;
    bool Up;
    uint8_t Lines, Top, Left, Bottom, Right;
    std::vector<std::string> Corner;  // rows 0-4, columns 0-4 afterwards
};

TEST_F(Video, ScrollAndBlankWindows)
{
    const ScrollCase cases[] = {
        {"up one line", true, 1, 1, 1, 3, 3, {"aaaaa", "bcccb", "cdddc", "d   d", "eeeee"}},
        {"down one line", false, 1, 1, 1, 3, 3, {"aaaaa", "b   b", "cbbbc", "dcccd", "eeeee"}},
        {"AL=0 blanks", true, 0, 1, 1, 3, 3, {"aaaaa", "b   b", "c   c", "d   d", "eeeee"}},
        {"more lines than the window blanks",
         false,
         9,
         1,
         1,
         3,
         3,
         {"aaaaa", "b   b", "c   c", "d   d", "eeeee"}},
        {"right and bottom clamped",
         true,
         1,
         3,
         2,
         255,
         255,
         {"aaaaa", "bbbbb", "ccccc", "ddeee", "eefff"}},
        {"left right of right: nothing",
         true,
         1,
         1,
         3,
         3,
         1,
         {"aaaaa", "bbbbb", "ccccc", "ddddd", "eeeee"}},
        {"top below bottom: nothing",
         true,
         1,
         3,
         1,
         1,
         3,
         {"aaaaa", "bbbbb", "ccccc", "ddddd", "eeeee"}},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FillRowsWithLetters();
        if (c.Up) {
            BiosScrollUp(c.Lines, 0x1F, c.Top, c.Left, c.Bottom, c.Right);
        } else {
            BiosScrollDown(c.Lines, 0x1F, c.Top, c.Left, c.Bottom, c.Right);
        }
        EXPECT_EQ(TopLeftCorner(), c.Corner);
    }
    FillRowsWithLetters();
    BiosScrollUp(1, 0x1F, 3, 2, 255, 255);  // the clamped window's bottom row is blanked
    EXPECT_EQ(CharAt(23, 79), 'y');
    EXPECT_EQ(CharAt(24, 79), ' ');
    EXPECT_EQ(AttrAt(24, 79), 0x1F);
}

TEST_F(Video, WithoutAMultitaskerTheShadowQueryAnswersAsPassedAndUpdatesDoNothing)
{
    FarPointer buffer = BiosGetShadowBuffer(FarPointer{Colour, 0});
    EXPECT_EQ(buffer.Segment, Colour);
    EXPECT_EQ(buffer.Offset, 0);
    PokeWord(Colour, 0, 0x0741);
    BiosUpdateDisplay(FarPointer{Colour, 0}, 1);
    ASSERT_EQ(ShadowUpdates().size(), 1u);  // recorded all the same
    EXPECT_EQ(CharAt(0, 0), 'A');
}

struct ShadowCase {
    uint16_t Segment;
    uint16_t Offset;
};

TEST_F(Video, TheShadowBufferReachesTheDisplayOnlyThroughUpdates)
{
    for (const ShadowCase& c : {ShadowCase{0x9000, 0x0100}, ShadowCase{Colour, 0x1000}}) {
        SCOPED_TRACE(c.Segment);
        PowerUp(MachineConfig{});
        EnableShadowBuffer(c.Segment, c.Offset);
        FarPointer shadow = BiosGetShadowBuffer(FarPointer{Colour, 0});
        EXPECT_EQ(shadow.Segment, c.Segment);
        EXPECT_EQ(shadow.Offset, c.Offset);
        EXPECT_EQ(PeekWord(c.Segment, c.Offset), 0x0720);  // it starts as the display
        uint16_t cell = static_cast<uint16_t>(c.Offset + (1 * 80 + 1) * 2);
        PokeWord(c.Segment, cell, 0x1E51);
        PokeWord(c.Segment, cell + 2, 0x1E52);
        EXPECT_EQ(CharAt(1, 1), ' ');
        BiosUpdateDisplay(FarPointer{c.Segment, cell}, 2);
        EXPECT_EQ(CharAt(1, 1), 'Q');
        EXPECT_EQ(CharAt(1, 2), 'R');
        EXPECT_EQ(AttrAt(1, 2), 0x1E);
        ASSERT_EQ(ShadowUpdates().size(), 1u);
        EXPECT_EQ(ShadowUpdates()[0].FirstCell.Offset, cell);
        EXPECT_EQ(ShadowUpdates()[0].Cells, 2);
        // The BIOS's own text services work on the shadow buffer and show what they changed.
        BiosScrollUp(0, 0x70, 1, 0, 1, 79);
        EXPECT_EQ(PeekWord(c.Segment, cell), 0x7020);
        EXPECT_EQ(CharAt(1, 1), ' ');
        EXPECT_EQ(AttrAt(1, 1), 0x70);
    }
}

TEST_F(Video, WritesOutsideASegmentAreDroppedAndReadsGiveFFh)
{
    EXPECT_EQ(PeekByte(0x1234, 0), 0xFF);
    PokeWord(0x1234, 0, 0);
    EXPECT_EQ(PeekByte(Mono, 0x1000), 0xFF);
    PokeWord(Mono, 0x0FFF, 0x4241);  // the high byte falls outside
    EXPECT_EQ(PeekWord(Mono, 0x0FFF), 0xFF41);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    CopyToMemory(Colour, 0x7FFE, bytes, 4);
    uint8_t back[4] = {9, 9, 9, 9};
    CopyFromMemory(Colour, 0x7FFE, back, 4);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 4), (std::vector<uint8_t>{1, 2, 9, 9}));
    CopyToMemory(Colour, 0, bytes, 4);
    MoveMemory(Colour, 1, 0, 3);  // overlapping, as memmove
    CopyFromMemory(Colour, 0, back, 4);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 4), (std::vector<uint8_t>{1, 1, 2, 3}));
    size_t size = 0;
    EXPECT_EQ(SegmentMemory(0x1234, size), nullptr);
    EXPECT_EQ(size, 0u);
}

// The string stores of cells, translated and as they are (given only the run's characters, or
// more to read), for every count through two of their sixteen-, eight- and four-cell steps and a
// part, inside B800h and across its end: each character (bytes from 80h among them) through the
// table or as it is, with the attribute, nothing beyond. The tables: one that differs from the
// byte itself everywhere (translated byte by byte) and one that differs in three rows of sixteen
// (with the host's byte shuffle where it has one, and without). The characters lie in a buffer
// of their own, so that the sanitizer build sees a read past what may be read.
TEST_F(Video, TheStringStoresOfCellsStoreEachCharacterAndStopAtTheirCount)
{
    std::array<uint8_t, 256> everywhere{};
    std::array<uint8_t, 256> threeRows{};
    for (int i = 0; i < 256; ++i) {
        everywhere[i] = static_cast<uint8_t>(255 - i);
        const bool inRow = i >> 4 == 0x6 || i >> 4 == 0x7 || i >> 4 == 0xA;
        threeRows[i] = static_cast<uint8_t>(inRow ? (i * 7 + 3) & 0xFF : i);
    }
    const XlatTable tables[2] = {MakeXlatTable(everywhere), MakeXlatTable(threeRows)};
    ASSERT_FALSE(tables[0].Shuffles);
    ASSERT_TRUE(tables[1].Shuffles);
    const uint8_t characters[21] = {'a',  'b', 0xA0, 'c', 'd', 0x80, 'e', 'f', 0xFF, 'g', 'h',
                                    0x20, 'i', 'j',  'k', '~', 'l',  'm', 'n', 'o',  'p'};
    enum Store { ByteByByte, InRows, InRowsByteByByte, AsTheyAre };
    const bool shuffles = UseByteShuffle(true);
    for (const Store store : {ByteByByte, InRows, InRowsByteByByte, AsTheyAre}) {
        UseByteShuffle(store != InRowsByteByByte);
        const XlatTable* table = store == AsTheyAre    ? nullptr
                                 : store == ByteByByte ? &tables[0]
                                                       : &tables[1];
        for (const bool moreToRead : {false, true}) {
            for (const uint16_t start : {uint16_t{2}, uint16_t{0x7FE0}}) {
                for (uint16_t count = 0; count <= 21; ++count) {
                    SCOPED_TRACE("store " + std::to_string(store) + ", more to read " +
                                 std::to_string(moreToRead) + ", start " + std::to_string(start) +
                                 ", count " + std::to_string(count));
                    for (uint16_t at = 0; at < 48; at = static_cast<uint16_t>(at + 2))
                        PokeWord(Colour, static_cast<uint16_t>(start - 2 + at), 0x0758);
                    const uint16_t readable = moreToRead ? 21 : count;
                    const std::vector<uint8_t> run(characters, characters + readable);
                    if (table != nullptr) {
                        StoreCells(Colour, start, run.data(), readable, *table, 0x9E, count);
                    } else {
                        StoreText(Colour, start, run.data(), readable, 0x9E, count);
                    }
                    for (uint16_t cell = 0; cell < 23; ++cell) {
                        const auto offset = static_cast<uint16_t>(start - 2 + 2 * cell);
                        if (offset + 1u >= 0x8000) break;
                        const bool stored = cell >= 1 && cell <= count;
                        const uint8_t ch = stored ? characters[cell - 1] : 0;
                        const uint8_t glyph = table != nullptr ? table->Bytes[ch] : ch;
                        EXPECT_EQ(PeekWord(Colour, offset), stored ? 0x9E00 | glyph : 0x0758)
                            << "cell " << cell;
                    }
                }
            }
        }
    }
    UseByteShuffle(shuffles);
}

// The string store of one word, for every count through its sixteen- and four-cell steps and a
// part, inside B800h and across its end: that word in each cell, nothing beyond.
TEST_F(Video, TheStringStoreOfAWordFillsExactlyItsCount)
{
    for (const uint16_t start : {uint16_t{2}, uint16_t{0x7FC0}}) {
        for (uint16_t count = 0; count <= 37; ++count) {
            SCOPED_TRACE("start " + std::to_string(start) + ", count " + std::to_string(count));
            for (uint16_t at = 0; at < 80; at = static_cast<uint16_t>(at + 2))
                PokeWord(Colour, static_cast<uint16_t>(start - 2 + at), 0x0758);
            StoreWords(Colour, start, 0x1E20, count);
            for (uint16_t cell = 0; cell < 40; ++cell) {
                const auto offset = static_cast<uint16_t>(start - 2 + 2 * cell);
                if (offset + 1u >= 0x8000) break;
                const bool stored = cell >= 1 && cell <= count;
                EXPECT_EQ(PeekWord(Colour, offset), stored ? 0x1E20 : 0x0758) << "cell " << cell;
            }
        }
    }
}

TEST_F(Video, TheConsoleIsTeletypeAtTheCursor)
{
    MachineConfig config;
    config.CursorRow = 23;
    config.CursorColumn = 78;
    PowerUp(config);
    PokeWord(Colour, (24 * 80 + 0) * 2, 0x1E20);  // the cell whose attribute a scroll takes
    const std::string text = "xyz\r\nAB\bC\a";
    ConsoleWrite(text.data(), text.size());
    EXPECT_EQ(ConsoleText(), text);
    // "xy" ends row 23, "z" wraps to row 24; the line feed scrolls everything up a row.
    EXPECT_EQ(CharAt(22, 78), 'x');
    EXPECT_EQ(CharAt(22, 79), 'y');
    EXPECT_EQ(CharAt(23, 0), 'z');
    EXPECT_EQ(AttrAt(23, 0), 0x1E);
    EXPECT_EQ(CharAt(24, 0), 'A');
    EXPECT_EQ(CharAt(24, 1), 'C');  // BS went back over 'B'; BEL wrote nothing
    EXPECT_EQ(CharAt(24, 2), ' ');
    EXPECT_EQ(AttrAt(24, 0), 0x1E);  // the new line's attribute, kept by the characters
    EXPECT_EQ(AttrAt(24, 79), 0x1E);
    EXPECT_EQ(InspectDisplay().CursorRow, 24);
    EXPECT_EQ(InspectDisplay().CursorColumn, 2);
}
}  // namespace
