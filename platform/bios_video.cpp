// The BIOS video services (INT 10h) on the emulated video memory: set and get the mode, the
// cursor of page 0, scroll and blank a window, read the cell at the cursor, the display
// combination and EGA information probes, and a multitasker's shadow buffer (AH=FEh/FFh). Also
// the mirror of the display state in the BIOS data area. Cells are 0-based screen rows and
// columns of page 0.
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/devices.h"

using namespace vpc;

namespace {
constexpr uint8_t LastRow = 24;
constexpr uint8_t Blank = 0x20;
constexpr uint8_t ModeAttribute = 0x07;  // a mode set clears to light grey on black
constexpr uint8_t KeepMemory = 0x80;     // AL bit 7: keep the buffer's contents

// BIOS data area offsets.
constexpr uint16_t BdaVideoMode = 0x49;
constexpr uint16_t BdaColumns = 0x4A;   // word
constexpr uint16_t BdaCrtcPort = 0x63;  // word: 3D4h colour, 3B4h mono
constexpr uint16_t BdaRowsMinusOne = 0x84;
// 0040:0087 EGA miscellaneous information: 60h (256 KiB, bit 3 clear: the EGA is the active
// display) where an EGA or VGA BIOS keeps it; 0 on CGA and MDA, which have no EGA BIOS.
constexpr uint8_t EgaMiscActive = 0x60;

uint8_t Mode = 3;
uint8_t Columns = 80;

uint8_t ColumnsOf(uint8_t mode)
{
    switch (mode) {
        case 0x00:
        case 0x01:
        case 0x04:
        case 0x05:
        case 0x0D:
        case 0x13: return 40;
        default: return 80;
    }
}

// Which modes the adapter's BIOS sets. A CGA has no mode 7 and an MDA only mode 7; an EGA has
// its own graphics modes up to 10h, a VGA up to 13h. Any other request leaves everything as it
// was.
bool AdapterHasMode(uint8_t mode)
{
    switch (Config.Adapter) {
        case AdapterKind::Mda: return mode == VideoModeMonochrome;
        case AdapterKind::Cga: return mode <= 6;
        case AdapterKind::Ega: return mode <= 7 || (mode >= 0x0D && mode <= 0x10);
        case AdapterKind::Vga: return mode <= 7 || (mode >= 0x0D && mode <= 0x13);
    }
    return false;
}

bool EgaOrVga()
{
    return Config.Adapter == AdapterKind::Ega || Config.Adapter == AdapterKind::Vga;
}

uint16_t DisplaySegment()
{
    return Mode == VideoModeMonochrome ? MonoTextSegment : ColourTextSegment;
}

uint8_t* Display(size_t& size)
{
    return SegmentMemory(DisplaySegment(), size);
}

void PutBda(uint16_t offset, uint8_t value)
{
    size_t size = 0;
    SegmentMemory(BiosDataSegment, size)[offset] = value;
}

void MirrorCursor()
{
    PlaceBiosCursor(BiosCursorRow, BiosCursorColumn);
}

void MirrorMode()
{
    PutBda(BdaVideoMode, Mode);
    PutBda(BdaColumns, Columns);
    PutBda(BdaColumns + 1, 0);
    PutBda(BdaCrtcPort, Mode == VideoModeMonochrome ? 0xB4 : 0xD4);
    PutBda(BdaCrtcPort + 1, 0x03);
    if (EgaOrVga()) PutBda(BdaRowsMinusOne, LastRow);
    PutBda(BiosDataEgaMiscInfo, EgaOrVga() ? EgaMiscActive : 0);
    MirrorCursor();
}

void FillCells(uint8_t* memory, size_t size, uint8_t attribute)
{
    for (size_t i = 0; i + 1 < size; i += 2) {
        memory[i] = Blank;
        memory[i + 1] = attribute;
    }
}

// A cell of the BIOS page, or nullptr when it lies outside the memory.
uint8_t* PageCell(uint8_t* page, size_t size, unsigned row, unsigned column)
{
    size_t offset = (size_t{row} * Columns + column) * 2;
    return offset + 1 < size ? page + offset : nullptr;
}

// The window's part of a row: `cells` cells from `left` on, each whole inside the page (the
// row is cut short where the page ends, which only a shadow buffer near its segment's end does).
uint8_t* RowPart(uint8_t* page, size_t size, unsigned row, unsigned left, unsigned& cells)
{
    size_t offset = (size_t{row} * Columns + left) * 2;
    if (offset >= size) {
        cells = 0;
        return page;
    }
    cells = static_cast<unsigned>(std::min<size_t>(cells, (size - offset) / 2));
    return page + offset;
}

void CopyRow(uint8_t* page, size_t size, unsigned to, unsigned from, unsigned left, unsigned right)
{
    unsigned toCells = right - left + 1, fromCells = toCells;
    uint8_t* target = RowPart(page, size, to, left, toCells);
    const uint8_t* source = RowPart(page, size, from, left, fromCells);
    std::memmove(target, source, size_t{std::min(toCells, fromCells)} * 2);
}

void BlankRow(uint8_t* page, size_t size, unsigned row, unsigned left, unsigned right,
              uint8_t attribute)
{
    unsigned cells = right - left + 1;
    uint8_t* cell = RowPart(page, size, row, left, cells);
    for (unsigned i = 0; i < cells; ++i, cell += 2) {
        cell[0] = Blank;
        cell[1] = attribute;
    }
}

// Blanks `bytes` bytes of cells (an even count) sixteen cells at a time, as four 8-byte stores of
// one pattern, then the rest cell by cell: a scrolled-in row of 80 cells is twenty stores.
void BlankCells(uint8_t* cells, size_t bytes, uint8_t attribute)
{
    // Four cells, the character at the lower address of each.
    const uint64_t cell = std::endian::native == std::endian::little
                              ? (uint64_t{attribute} << 8 | Blank)
                              : (uint64_t{Blank} << 8 | attribute);
    const uint64_t pattern = cell * 0x0001000100010001u;
    size_t done = 0;
    for (; done + 4 * sizeof pattern <= bytes; done += 4 * sizeof pattern) {
        std::memcpy(cells + done, &pattern, sizeof pattern);
        std::memcpy(cells + done + 8, &pattern, sizeof pattern);
        std::memcpy(cells + done + 16, &pattern, sizeof pattern);
        std::memcpy(cells + done + 24, &pattern, sizeof pattern);
    }
    for (; done < bytes; done += 2) {
        cells[done] = Blank;
        cells[done + 1] = attribute;
    }
}

// A scroll of a window that lies wholly inside the page, as moves of whole rows: one move of
// the kept rows when the window spans the full width (its rows are then one block of memory),
// one per row otherwise; then the new rows blanked. The cell-by-cell copy is what it does.
void MoveWindow(uint8_t* page, bool up, unsigned lines, uint8_t attribute, unsigned top,
                unsigned left, unsigned bottom, unsigned right)
{
    const size_t rowBytes = size_t{Columns} * 2;
    const size_t width = (right - left + 1u) * size_t{2};
    const unsigned kept = bottom - top + 1u - lines;
    uint8_t* first = page + top * rowBytes + left * size_t{2};  // the window's top left cell
    uint8_t* to = up ? first : first + lines * rowBytes;
    const uint8_t* from = up ? first + lines * rowBytes : first;
    if (width == rowBytes) {
        std::memmove(to, from, kept * rowBytes);
    } else {
        // Up: top row first, down: bottom row first, so no row is overwritten before it moved.
        for (unsigned i = 0; i < kept; ++i) {
            const size_t row = (up ? i : kept - 1 - i) * rowBytes;
            std::memmove(to + row, from + row, width);
        }
    }
    uint8_t* blank = up ? first + kept * rowBytes : first;
    for (unsigned row = 0; row < lines; ++row, blank += rowBytes)
        BlankCells(blank, width, attribute);
}

// Under a multitasker the BIOS text services work on the shadow buffer, as the multitasker's
// own INT 10h does, and the multitasker shows the window that changed.
void ShowWindow(unsigned top, unsigned left, unsigned bottom, unsigned right)
{
    if (!ShadowActive()) return;
    size_t shadowSize = 0, displaySize = 0;
    uint8_t* shadow = ShadowMemory(shadowSize);
    uint8_t* display = Display(displaySize);
    for (unsigned row = top; row <= bottom; ++row) {
        unsigned fromCells = right - left + 1, toCells = fromCells;
        const uint8_t* from = RowPart(shadow, shadowSize, row, left, fromCells);
        uint8_t* to = RowPart(display, displaySize, row, left, toCells);
        std::memcpy(to, from, size_t{std::min(fromCells, toCells)} * 2);
    }
}
}  // namespace

namespace vpc {

uint8_t BiosCursorRow = 0;
uint8_t BiosCursorColumn = 0;

void ResetVideo()
{
    Mode = Config.VideoMode;
    Columns = ColumnsOf(Mode);
    size_t size = 0;
    uint8_t* display = Display(size);
    FillCells(display, size, Config.ScreenAttribute);
    BiosCursorRow = Config.CursorRow;
    BiosCursorColumn = Config.CursorColumn;
    MirrorMode();
}

uint8_t* BiosPage(size_t& size)
{
    if (ShadowActive()) return ShadowMemory(size);
    return Display(size);
}

uint8_t BiosColumns()
{
    return Columns;
}
uint8_t CursorRowNow()
{
    return BiosCursorRow;
}
uint8_t CursorColumnNow()
{
    return BiosCursorColumn;
}

void MoveCursor(uint8_t row, uint8_t column)
{
    PlaceBiosCursor(row, column);
}

// INT 10h AH=06h/07h. The window's right and bottom edges are clamped to the screen; a window
// whose left edge lies right of its right edge, or whose top lies below its bottom, is left
// alone. AL=0, or more lines than the window holds, blanks the window.
void ScrollWindow(bool up, uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                  uint8_t bottom, uint8_t right)
{
    if (right >= Columns) right = Columns - 1;
    if (bottom > LastRow) bottom = LastRow;
    if (left > right || top > bottom) return;
    unsigned height = bottom - top + 1u;
    if (lines == 0 || lines > height) lines = static_cast<uint8_t>(height);
    size_t size = 0;
    uint8_t* page = BiosPage(size);
    if (PageCell(page, size, bottom, right)) {
        MoveWindow(page, up, lines, attribute, top, left, bottom, right);
    } else if (up) {
        for (unsigned row = top; row + lines <= bottom; ++row)
            CopyRow(page, size, row, row + lines, left, right);
        for (unsigned row = bottom + 1u - lines; row <= bottom; ++row)
            BlankRow(page, size, row, left, right, attribute);
    } else {
        for (unsigned row = bottom; row >= top + lines; --row)
            CopyRow(page, size, row, row - lines, left, right);
        for (unsigned row = top; row < top + lines; ++row)
            BlankRow(page, size, row, left, right, attribute);
    }
    ShowWindow(top, left, bottom, right);
}

void TeletypeCell(uint8_t character)
{
    size_t size = 0;
    uint8_t* page = BiosPage(size);
    if (uint8_t* cell = PageCell(page, size, BiosCursorRow, BiosCursorColumn)) cell[0] = character;
    ShowWindow(BiosCursorRow, BiosCursorColumn, BiosCursorRow, BiosCursorColumn);
}

uint8_t AttributeAtCursor()
{
    size_t size = 0;
    uint8_t* page = BiosPage(size);
    const uint8_t* cell = PageCell(page, size, BiosCursorRow, BiosCursorColumn);
    return cell ? cell[1] : ModeAttribute;
}

}  // namespace vpc

void BiosSetVideoMode(uint8_t mode)
{
    uint8_t number = mode & 0x7F;
    if (AdapterHasMode(number)) {
        Mode = number;
        Columns = ColumnsOf(number);
        if (!(mode & KeepMemory)) {
            size_t size = 0;
            uint8_t* display = Display(size);
            FillCells(display, size, ModeAttribute);
            if (ShadowActive()) {
                uint8_t* shadow = ShadowMemory(size);
                FillCells(shadow, std::min<size_t>(size, size_t{25} * Columns * 2), ModeAttribute);
            }
        }
        BiosCursorRow = BiosCursorColumn = 0;
        MirrorMode();
        CgaPictureOn();
    }
    InterruptWindow();
}

void BiosScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                  uint8_t right)
{
    ScrollWindow(true, lines, attribute, top, left, bottom, right);
    InterruptWindow();
}

void BiosScrollDown(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right)
{
    ScrollWindow(false, lines, attribute, top, left, bottom, right);
    InterruptWindow();
}

uint16_t BiosReadCharacterAndAttribute()
{
    size_t size = 0;
    uint8_t* page = BiosPage(size);
    const uint8_t* cell = PageCell(page, size, BiosCursorRow, BiosCursorColumn);
    uint16_t value = cell ? static_cast<uint16_t>(cell[1] << 8 | cell[0]) : 0xFFFF;
    InterruptWindow();
    return value;
}

uint16_t BiosGetVideoMode()
{
    uint16_t value = static_cast<uint16_t>(Columns << 8 | Mode);
    InterruptWindow();
    return value;
}

// Only a VGA (or MCGA) BIOS has the display combination function; the others return AL as
// passed (00h).
uint8_t BiosDisplayCombination()
{
    uint8_t al = Config.Adapter == AdapterKind::Vga ? 0x1A : 0x00;
    InterruptWindow();
    return al;
}

// An EGA or VGA BIOS answers with a colour display (mono in mode 7), 256 KiB (BL=03h), no
// feature bits, and switch settings 09h (an enhanced colour display); CGA and MDA have no such
// function and leave the registers as passed.
EgaInformation BiosEgaInformation(EgaInformation passed)
{
    if (EgaOrVga()) {
        passed.Bh = Mode == VideoModeMonochrome ? 1 : 0;
        passed.Bl = 0x03;
        passed.Ch = 0x00;
        passed.Cl = 0x09;
    }
    InterruptWindow();
    return passed;
}

// The multitasker copies the cells from its shadow buffer to the same cell positions of the
// display. Every call is recorded, also one made without a multitasker (which does nothing).
void BiosUpdateDisplay(FarPointer firstCell, uint16_t cells)
{
    if (Hooks.DisplayUpdated) Hooks.DisplayUpdated(firstCell, cells);
    FarPointer shadow = ShadowBuffer();
    if (ShadowActive() && firstCell.Segment == shadow.Segment &&
        firstCell.Offset >= shadow.Offset) {
        size_t fromSize = 0, toSize = 0;
        const uint8_t* from = SegmentMemory(firstCell.Segment, fromSize);
        uint8_t* to = Display(toSize);
        size_t source = firstCell.Offset;
        size_t target = size_t{firstCell.Offset} - shadow.Offset;
        size_t bytes = size_t{cells} * 2;
        if (source < fromSize && target < toSize) {
            bytes = std::min({bytes, fromSize - source, toSize - target});
            std::memmove(to + target, from + source, bytes);
        }
    }
    InterruptWindow();
}

DisplayState InspectDisplay()
{
    DisplayState state;
    state.Mode = Mode;
    state.Columns = Columns;
    state.Segment = DisplaySegment();
    state.CursorRow = BiosCursorRow;
    state.CursorColumn = BiosCursorColumn;
    state.PictureOn = CgaPictureIsOn();
    return state;
}

const uint8_t* DisplayMemory()
{
    size_t size = 0;
    return Display(size);
}
