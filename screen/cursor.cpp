// The terminal cursor and scrolling region: absolute and relative moves with origin mode, index
// and reverse index, DECSTBM, DECSC/DECRC, cursor visibility and the BIOS cursor placement.
// Coordinates: 1-based columns, terminal rows 1 to 24 (= screen rows 1 to 24). A move or region
// outside its range is dropped whole, never clamped.
#include <algorithm>

#include "base/base.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "screen/screen_internal.h"

int16_t CursorColumn = 1;
int16_t CursorRow = 1;
uint8_t FirstTermRow = 1;
uint8_t LastTermRow = 24;
uint8_t RegionTop = 1;
uint8_t RegionBottom = 24;
SavedCursorState SavedCursor;

// A damaged width above 32766 is taken as 32766: columns past it could not be held in
// CursorColumn, which would turn negative and send the insert shift to other rows' cells.
int16_t RightMargin()
{
    constexpr uint16_t LargestMargin = 32766;  // INT16_MAX - 1: the column after it still fits
    return static_cast<int16_t>(std::min(SetupRecord.ScreenWidth, LargestMargin));
}

namespace {

// Sets the cursor when (column, row) is inside the screen width and the terminal area, and in
// origin mode inside the region; otherwise nothing changes.
void MoveIfAllowed(int column, int row)
{
    if (SetupRecord.OriginMode && (row < RegionTop || row > RegionBottom)) return;
    if (column < 1 || column > RightMargin() || row < 1 || row > LastTermRow) return;
    CursorColumn = static_cast<int16_t>(column);
    CursorRow = static_cast<int16_t>(row);
    PlaceHardwareCursor();
}

}  // namespace

void CursorTo(int16_t column, int16_t row)
{
    const int newColumn = column == 0 ? CursorColumn : column;
    int newRow = row == 0 ? CursorRow : row;
    // A given row counts from the region's top in origin mode; a kept row is already absolute.
    if (SetupRecord.OriginMode && row != 0) newRow += RegionTop - 1;
    MoveIfAllowed(newColumn, newRow);
}

void CursorBy(int16_t columnDelta, int16_t rowDelta)
{
    MoveIfAllowed(CursorColumn + columnDelta, CursorRow + rowDelta);
}

namespace {

// While the screen is held, the cursor position of the last placement or parking (terminal
// coordinates, made a BIOS position by PlaceOwedCursor). The hold keeps the BIOS call each step
// made, not the wish to place the cursor, so that the BIOS cursor ends where the last step's call
// left it: a placement asked for while the cursor is hidden makes no call, and so owes none.
bool PlacementOwed = false;
int16_t OwedRow = 0;
int16_t OwedColumn = 0;

// Beyond the physical row (after the last column, or columns 81 to 132 on an 80-column screen)
// the BIOS cursor stands in the last physical column; row 25 is the parked cursor's.
void SetBiosCursor(int16_t row, int16_t column)
{
    BiosSetCursorPosition(static_cast<uint8_t>(std::min<int>(row, ScreenRows)),
                          static_cast<uint8_t>(std::min<int>(column, ScreenColumns) - 1));
}

void PlaceOrOwe(int16_t row, int16_t column)
{
    if (ScreenHeld) {
        PlacementOwed = true;
        OwedRow = row;
        OwedColumn = column;
        return;
    }
    SetBiosCursor(row, column);
}

}  // namespace

void PlaceOwedCursor()
{
    if (PlacementOwed) {
        PlacementOwed = false;
        SetBiosCursor(OwedRow, OwedColumn);
    }
}

// A hidden cursor stays parked.
void PlaceHardwareCursor()
{
    if (SetupRecord.CursorVisible) PlaceOrOwe(CursorRow, CursorColumn);
}

void SetCursorVisible(uint8_t on)
{
    SetupRecord.CursorVisible = on;
    if (on) {
        CursorTo(0, 0);  // a refused move leaves the cursor hidden until the next change
    } else {
        PlaceOrOwe(static_cast<int16_t>(ScreenRows), 1);  // parked below the screen
    }
}

void Index()
{
    if (CursorRow == RegionBottom) {
        ScrollRegionUp();
    } else if (CursorRow < LastTermRow) {
        ++CursorRow;
        PlaceHardwareCursor();
    }
}

void ReverseIndex()
{
    if (CursorRow == RegionTop) {
        ScrollRegionDown();
    } else if (CursorRow > FirstTermRow) {
        --CursorRow;
        PlaceHardwareCursor();
    }
}

void SetRegion(uint16_t top, uint16_t bottom)
{
    if (top == 0) top = 1;
    if (bottom == 0) bottom = LastTermRow;
    if (top > LastTermRow || bottom < top || bottom > LastTermRow) return;
    RegionTop = static_cast<uint8_t>(top);
    RegionBottom = static_cast<uint8_t>(bottom);
    CursorTo(1, 1);  // home: in origin mode column 1 of the region's top row
}

void SaveCursor()
{
    SavedCursor = {CursorColumn, CursorRow, InvokedCharset,
                   CharsetG0,    CharsetG1, SetupRecord.OriginMode};
}

void RestoreCursor()
{
    // Restored without a range test: a column beyond a since-reduced width stays as saved.
    CursorColumn = SavedCursor.Column;
    CursorRow = SavedCursor.Row;
    InvokedCharset = SavedCursor.Invoked;
    CharsetG0 = SavedCursor.G0;
    CharsetG1 = SavedCursor.G1;
    SetupRecord.OriginMode = SavedCursor.OriginMode;
    PlaceHardwareCursor();
}

ScreenInspection InspectScreen()
{
    return {CursorRow, CursorColumn, RegionTop, RegionBottom, BaseAttribute, ReverseAttribute};
}

void ReloadCursor()
{
    PlacementOwed = false;
    CursorColumn = 1;
    CursorRow = 1;
    FirstTermRow = 1;
    LastTermRow = 24;
    RegionTop = 1;
    RegionBottom = 24;
    SavedCursor = {};
}
