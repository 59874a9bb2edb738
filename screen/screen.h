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
