// The screen as other folders see it: cell writes, attributes and colours, the terminal
// cursor and scrolling region, character output with character sets and tab stops, and screen
// start-up with the status line and the save buffer. Its own state stays inside screen/
// (screen_internal.h); only the frame attribute of the setup screens is shared.
//
// Coordinates: WriteStringAt and PutCell take 0-based screen rows and columns (row 0 is the
// status line). The terminal operations take 1-based columns and terminal rows 1 to 24, which
// are screen rows 1 to 24.
#pragma once

#include <cstdint>
#include <string_view>

struct XlatTable;  // platform/platform.h

// ---- Video memory access ----------------------------------------------------------------------

void PutCell(uint8_t character, uint16_t row, uint16_t column);
void WriteStringAt(uint16_t row, uint16_t column, uint8_t selector, std::string_view text);

// ---- Attributes and colours -------------------------------------------------------------------

constexpr uint8_t RenditionNormal = 0x07;
constexpr uint8_t RenditionBold = 0x08;
constexpr uint8_t RenditionUnderline = 0x0A;
constexpr uint8_t RenditionReverse = 0x70;
constexpr uint8_t RenditionBlink = 0x80;

uint8_t ReverseOf(uint8_t attribute);  // split, swap, join
// The rendition steps, each one lookup from every state of the rendition to the next: keeping it
// (an SGR parameter without effect), and setting, adding and removing each code. A code not
// named above has a row of its own, the steps' own result for a code they do not know.
enum class RenditionOp : uint8_t { Set, Add, Remove };
constexpr uint8_t RenditionCodeRows = 6;
constexpr uint8_t RenditionKeep = 0;
constexpr uint8_t RenditionStepCount = 1 + 3 * RenditionCodeRows;
constexpr uint8_t RenditionStep(RenditionOp op, uint8_t code)
{
    uint8_t row = RenditionCodeRows - 1;
    switch (code) {
        case RenditionNormal: row = 0; break;
        case RenditionBold: row = 1; break;
        case RenditionUnderline: row = 2; break;
        case RenditionBlink: row = 3; break;
        case RenditionReverse: row = 4; break;
        default: break;
    }
    return static_cast<uint8_t>(1 + static_cast<uint8_t>(op) * RenditionCodeRows + row);
}
void SetRendition(uint8_t code);
void AddRendition(uint8_t code);
void RemoveRendition(uint8_t code);
void SetScreenReverse(uint8_t on);
void RecolourScreen();

// ---- Cursor, scrolling region, scrolling and erasing ------------------------------------------

void CursorTo(int16_t column, int16_t row);
void CursorBy(int16_t columnDelta, int16_t rowDelta);
void Index();
void ReverseIndex();
void SetRegion(uint16_t top, uint16_t bottom);
void EraseBelow();
void EraseAbove();
void EraseTerminal();
void EraseLineRight();
void EraseLineLeft();
void SaveCursor();
void RestoreCursor();
void SetCursorVisible(uint8_t on);
void PlaceHardwareCursor();
// Between the two nobody looks at the screen (a run of bytes): the BIOS cursor is placed once,
// where the last move left it, and the region's scrolls up are gathered into one move of its
// rows. ReleaseScreen leaves video memory and the cursor as each step would have left them.
void HoldScreen();
void ReleaseScreen();

// ---- Character output, character sets, tab stops ---------------------------------------------

void PutChar(uint8_t ch);
// How many printable characters PutRun takes now, 0 when the next one needs PutChar: each is to
// be a cell store (after the row's shift in insert mode) and a step right (no pending wrap,
// within the physical row; the last may leave the wrap pending), the screen held and its cells
// stored straight into video memory.
uint16_t PutRunRoom();
// Printable characters as PutChar writes them one after the other; count at most PutRunRoom().
void PutRun(const uint8_t* characters, uint16_t count);
void InvokeCharset(uint16_t set);
void DesignateCharset(uint16_t set, uint8_t final);
void TabForward();
void SetTabStop();
void ClearTabStop();
void ClearAllTabStops();
void SetDefaultTabs();
void SetScreenWidth(uint16_t width);

// ---- A held run's cursor in the run's own variables (run_cursor.cpp) -------------------------
// The terminal cursor, the current rendition and the invoked glyphs as one loop over a held run
// keeps them: taken once, worked on by the operations below, each the same as its counterpart on
// the screen's own state (PutRun, CursorTo and CursorBy, Index, the rendition steps, SO/SI and
// the designations), and given back before anything else looks at the screen or acts on it.
// Nothing outside the loop sees the screen in between: the screen is held. Only for a screen held
// with its cells stored straight into the text segment, insert mode and origin mode off and a
// right margin of at least one column: TakeRunCursor says false otherwise, and the loop is not
// to be run.
struct RunCursor {
    // Plain ints, not the screen's 16-bit ones: no widening at every use.
    int Column = 1;
    int Row = 1;
    uint16_t Rendition = 0;  // the current attribute, bit 8 set when its colours are swapped
    bool Placed = false;     // a cursor placement was asked for since the cursor was taken
    bool NewLineMode = false;
    const XlatTable* Glyphs = nullptr;  // the invoked character set's glyph of every byte
    bool Translated = false;            // some byte's glyph is not the byte itself
    uint16_t Segment = 0;               // where the cursor row's first cell is now
    uint16_t RowOffset = 0;
    int Margin = 1;      // the right margin
    int LastColumn = 1;  // the last column a run of cells may reach: the margin, in the row
    int LastTermRow = 24;
    int RegionTop = 1;
    int RegionBottom = 24;
};
bool TakeRunCursor(RunCursor& cursor);
void GiveBackRunCursor(const RunCursor& cursor);
// How many printable characters RunCells takes now (PutRunRoom's count; 0 or less: none), and
// the cells.
int RunCellsRoom(const RunCursor& cursor);
// `readable` bytes from characters on may be read (at least count).
void RunCells(RunCursor& cursor, const uint8_t* characters, uint16_t readable, uint16_t count);
// A move to (column, row), absolute, as CursorTo and CursorBy make it: inside the margin and the
// terminal's rows, or not at all.
void RunMoveTo(RunCursor& cursor, int column, int row);
void RunIndex(RunCursor& cursor);  // IND: one row down, the region scrolled at its bottom
void RunRendition(RunCursor& cursor, uint8_t step);  // a RenditionStep
void RunInvokeCharset(RunCursor& cursor, uint16_t set);
void RunDesignateCharset(RunCursor& cursor, uint16_t set, uint8_t final);

// ---- Screen start-up, status line, save buffer ------------------------------------------------

void ScreenInit();
void SaveScreen();
void RestoreScreen();

// ---- What the machine's owners may read (control/read_back.cpp) ---------------------------------

struct ScreenInspection {
    int16_t CursorRow = 0;  // the terminal cursor, 1-based
    int16_t CursorColumn = 0;
    uint8_t RegionTop = 0;
    uint8_t RegionBottom = 0;
    uint8_t BaseAttribute = 0;
    uint8_t ReverseAttribute = 0;
};
ScreenInspection InspectScreen();

// The load-time values of this folder's state, put back by ProgramReload (control/reload.cpp),
// the loader's step before the program starts again in the same process.
void ReloadScreen();
