// Video memory access: finding the buffer (mono, colour or a multitasker's shadow buffer),
// single-cell and bulk writes, the multitasker's refresh calls and the CGA's snow-free writes.
// Coordinates: 0-based screen rows and columns; a column at or beyond Screen.Columns addresses
// the cells of the following row. Nothing is written outside the 25 x Screen.Columns cells of the
// screen: with a shadow buffer at a non-zero offset the segment is larger than the screen, so
// the platform's own bound on the segment is not enough.
#include <algorithm>
#include <array>

#include "base/base.h"
#include "platform/pc_hardware.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "screen/screen_internal.h"

#pragma GCC diagnostic ignored "-Wattributes"

namespace {

constexpr uint8_t CgaPictureOff = 0x25;  // 80-column text, burst off, video off, blink on

// The mode-control register value of BIOS modes 0 to 7, to switch the picture on again.
constexpr std::array<uint8_t, 8> CgaModeTable = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};

uint16_t TextSegment()
{
    return Startup.VideoMode == VideoModeMonochrome ? MonoTextSegment : ColourTextSegment;
}

// The cells from (row, column) to the end of the screen; 0 when the cell lies beyond it.
uint32_t CellsLeftFrom(uint16_t row, uint16_t column)
{
    const uint32_t cell = uint32_t{row} * Screen.Columns + column;
    const uint32_t cells = uint32_t{Screen.Rows} * Screen.Columns;
    return cell < cells ? cells - cell : 0;
}

// The buffer the text segment's cells are written to: the text segment, or a multitasker's
// shadow buffer of it (INT 10h AH=FEh; a plain BIOS hands ES:DI back unchanged).
[[gnu::always_inline]] inline ScreenWrite CellBuffer()
{
    const uint16_t segment = TextSegment();
    const FarPointer buffer = BiosGetShadowBuffer({segment, 0});
    if (buffer.Offset == 0 && buffer.Segment == segment) return {segment, 0, false};
    return {buffer.Segment, buffer.Offset, true};
}

// Returns at the start of the next vertical retrace.
void WaitForRetrace()
{
    while (PortIn(CgaStatusPort) & CgaStatusVerticalRetrace) {
    }
    while (!(PortIn(CgaStatusPort) & CgaStatusVerticalRetrace)) {
    }
}

// Modes above 7 have no mode-control value to switch the picture on again with, so the picture
// is neither switched off nor on in them: it is never left dark.
bool PictureCanBeRestored()
{
    return Startup.VideoMode < CgaModeTable.size();
}

}  // namespace

uint16_t HeldRow(uint16_t row)
{
    if (Screen.HeldScrolls == 0 || row < Screen.HeldTop || row > Screen.HeldBottom) return row;
    const uint16_t height = static_cast<uint16_t>(Screen.HeldBottom - Screen.HeldTop + 1);
    auto at = static_cast<uint16_t>(row - Screen.HeldTop + Screen.HeldScrolls);
    if (at >= height) at = static_cast<uint16_t>(at - height);
    return static_cast<uint16_t>(Screen.HeldTop + at);
}

// Where a held run's cells go: the text segment, when they can be stored there directly (no
// retrace wait, no multitasker's buffer). Asked once when the screen is held: no received byte
// changes the adapter, the retrace wait or the multitasker.
void NoteHeldWrites()
{
    const ScreenWrite write = CellBuffer();
    Screen.HeldDirect = !SetupRecord.SnowCheck && !write.Shadowed;
    Screen.HeldSegment = write.Segment;
}

bool HoldScrollUp(uint8_t top, uint8_t bottom)
{
    if (!Screen.Held || !Screen.HeldDirect) return false;
    if (Screen.HeldScrolls != 0 && (top != Screen.HeldTop || bottom != Screen.HeldBottom))
        OrderHeldRows();
    Screen.HeldTop = top;
    Screen.HeldBottom = bottom;
    // The row that scrolls off the top comes in as the new bottom row, blanked in
    // Screen.NormalAttribute as the BIOS blanks a scrolled window, in one string store.
    const ScreenWrite leaving = LocateCells(top, 0, Screen.Columns);
    StoreWords(leaving.Segment, leaving.Offset,
               static_cast<uint16_t>(Screen.NormalAttribute << 8 | ' '), Screen.Columns);
    Screen.HeldScrolls = static_cast<uint8_t>((Screen.HeldScrolls + 1) % (bottom - top + 1));
    return true;
}

void OrderHeldRows()
{
    if (Screen.HeldScrolls == 0) return;
    // The first Screen.HeldScrolls rows of the region hold its last rows; the others its first
    // ones.
    const auto rowBytes = static_cast<uint16_t>(Screen.Columns * 2);
    const auto wrapped = static_cast<uint16_t>(Screen.HeldScrolls * rowBytes);
    const auto kept = static_cast<uint16_t>(
        (Screen.HeldBottom - Screen.HeldTop + 1 - Screen.HeldScrolls) * rowBytes);
    Screen.HeldScrolls = 0;
    const ScreenWrite top = LocateCells(Screen.HeldTop, 0, 0);
    CopyFromMemory(top.Segment, top.Offset, Screen.RowsAside.data(), wrapped);
    MoveMemory(top.Segment, top.Offset, static_cast<uint16_t>(top.Offset + wrapped), kept);
    CopyToMemory(top.Segment, static_cast<uint16_t>(top.Offset + kept), Screen.RowsAside.data(),
                 wrapped);
}

namespace {

// The one place where a cell's address in video memory is found, so that no access can miss the
// held rows: cells within one physical row go to the row that holds their screen row now; any
// other access puts the rows in place first.
[[gnu::always_inline]] inline ScreenWrite Locate(uint16_t row, uint16_t column, uint32_t cells)
{
    if (column + cells <= Screen.Columns) {
        row = HeldRow(row);
    } else {
        OrderHeldRows();
    }
    const auto offset = static_cast<uint16_t>((row * Screen.Columns + column) * 2);
    if (Screen.Held && Screen.HeldDirect) return {Screen.HeldSegment, offset, false};
    ScreenWrite write = CellBuffer();
    write.Offset = static_cast<uint16_t>(write.Offset + offset);
    return write;
}

}  // namespace

// Inlined wherever link-time optimisation runs: a held run's loop asks for its row's address at
// every move to another row.
[[gnu::always_inline]] ScreenWrite LocateCells(uint16_t row, uint16_t column, uint32_t cells)
{
    return Locate(row, column, cells);
}

void ScrollWindow(Scroll direction, uint8_t lines, uint16_t top, uint16_t left, uint16_t bottom,
                  uint16_t right)
{
    if (top == bottom) {
        top = bottom = HeldRow(top);
    } else {
        OrderHeldRows();
    }
    const auto t = static_cast<uint8_t>(top);
    const auto l = static_cast<uint8_t>(left);
    const auto b = static_cast<uint8_t>(bottom);
    const auto r = static_cast<uint8_t>(right);
    if (direction == Scroll::Up) {
        BiosScrollUp(lines, Screen.NormalAttribute, t, l, b, r);
    } else {
        BiosScrollDown(lines, Screen.NormalAttribute, t, l, b, r);
    }
}

ScreenWrite BeginScreenWrite(uint16_t row, uint16_t column, uint32_t cells)
{
    const ScreenWrite write = Locate(row, column, cells);
    if (!write.Shadowed && SetupRecord.SnowCheck) {
        WaitForRetrace();
        if (PictureCanBeRestored()) PortOut(CgaModeControlPort, CgaPictureOff);
    }
    return write;
}

void EndScreenWrite(const ScreenWrite& write, uint16_t changedCells)
{
    if (write.Shadowed && changedCells > 0) {
        BiosUpdateDisplay({write.Segment, write.Offset}, changedCells);
    } else if (SetupRecord.SnowCheck && PictureCanBeRestored()) {
        PortOut(CgaModeControlPort, CgaModeTable[Startup.VideoMode]);
    }
}

void PutCell(uint8_t character, uint16_t row, uint16_t column)
{
    // A cell beyond the screen (columns 81 to 132 of terminal row 24 on an 80-column screen) is
    // dropped.
    if (CellsLeftFrom(row, column) == 0) return;
    const ScreenWrite write = Locate(row, column, 1);
    if (!write.Shadowed && SetupRecord.SnowCheck) WaitForRetrace();
    PokeWord(write.Segment, write.Offset,
             static_cast<uint16_t>(Screen.CurrentAttribute << 8 | character));
    if (write.Shadowed) BiosUpdateDisplay({write.Segment, write.Offset}, 1);
}

bool HeldCellsDirect()
{
    return Screen.Held && Screen.HeldDirect;
}

void PutCells(const uint8_t* characters, const XlatTable& glyphs, uint16_t count, uint16_t row,
              uint16_t column, bool inserting)
{
    const ScreenWrite write = Locate(row, column, count);
    if (inserting && column + count < Screen.Columns) {
        MoveMemory(write.Segment, static_cast<uint16_t>(write.Offset + 2 * count), write.Offset,
                   static_cast<uint16_t>((Screen.Columns - column - count) * 2));
    }
    StoreCells(write.Segment, write.Offset, characters, count, glyphs, Screen.CurrentAttribute,
               count);
}

void WriteStringAt(uint16_t row, uint16_t column, uint8_t selector, std::string_view text)
{
    const uint16_t cell = (selector ? Screen.ReverseAttribute : Screen.BaseAttribute) << 8;
    // The text runs on into the following rows; what would fall beyond the last cell is dropped.
    const uint32_t cells = std::min<uint32_t>(text.size(), CellsLeftFrom(row, column));
    const ScreenWrite write = BeginScreenWrite(row, column, cells);
    for (uint32_t i = 0; i < cells; ++i) {
        PokeWord(write.Segment, static_cast<uint16_t>(write.Offset + i * 2),
                 static_cast<uint16_t>(cell | static_cast<uint8_t>(text[i])));
    }
    EndScreenWrite(write, static_cast<uint16_t>(cells));
}
