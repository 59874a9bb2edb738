// The terminal cursor and scrolling region: absolute and relative moves with origin mode, index
// and reverse index, DECSTBM, DECSC/DECRC, cursor visibility and the BIOS cursor placement.
// Coordinates: 1-based columns, terminal rows 1 to 24 (= screen rows 1 to 24). A move or region
// outside its range is dropped whole, never clamped.
#include <algorithm>

#include "base/base.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "screen/screen_internal.h"

// A damaged width above 32766 is taken as 32766: columns past it could not be held in
// Screen.CursorColumn, which would turn negative and send the insert shift to other rows' cells.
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
    if (SetupRecord.OriginMode && (row < Screen.RegionTop || row > Screen.RegionBottom)) return;
    if (column < 1 || column > RightMargin() || row < 1 || row > Screen.LastTermRow) return;
    Screen.CursorColumn = static_cast<int16_t>(column);
    Screen.CursorRow = static_cast<int16_t>(row);
    PlaceHardwareCursor();
}

}  // namespace

void CursorTo(int16_t column, int16_t row)
{
    const int newColumn = column == 0 ? Screen.CursorColumn : column;
    int newRow = row == 0 ? Screen.CursorRow : row;
    // A given row counts from the region's top in origin mode; a kept row is already absolute.
    if (SetupRecord.OriginMode && row != 0) newRow += Screen.RegionTop - 1;
    MoveIfAllowed(newColumn, newRow);
}

void CursorBy(int16_t columnDelta, int16_t rowDelta)
{
    MoveIfAllowed(Screen.CursorColumn + columnDelta, Screen.CursorRow + rowDelta);
}

namespace {

// Beyond the physical row (after the last column, or columns 81 to 132 on an 80-column screen)
// the BIOS cursor stands in the last physical column; row 25 is the parked cursor's.
void SetBiosCursor(int16_t row, int16_t column)
{
    BiosSetCursorPosition(static_cast<uint8_t>(std::min<int>(row, Screen.Rows)),
                          static_cast<uint8_t>(std::min<int>(column, Screen.Columns) - 1));
}

void PlaceOrOwe(int16_t row, int16_t column)
{
    if (Screen.Held) {
        Screen.PlacementOwed = true;
        Screen.OwedRow = row;
        Screen.OwedColumn = column;
        return;
    }
    SetBiosCursor(row, column);
}

}  // namespace

void PlaceOwedCursor()
{
    if (Screen.PlacementOwed) {
        Screen.PlacementOwed = false;
        SetBiosCursor(Screen.OwedRow, Screen.OwedColumn);
    }
}

// A hidden cursor stays parked.
void PlaceHardwareCursor()
{
    if (SetupRecord.CursorVisible) PlaceOrOwe(Screen.CursorRow, Screen.CursorColumn);
}

void SetCursorVisible(uint8_t on)
{
    SetupRecord.CursorVisible = on;
    if (on) {
        CursorTo(0, 0);  // a refused move leaves the cursor hidden until the next change
    } else {
        PlaceOrOwe(static_cast<int16_t>(Screen.Rows), 1);  // parked below the screen
    }
}

void Index()
{
    if (Screen.CursorRow == Screen.RegionBottom) {
        ScrollRegionUp();
    } else if (Screen.CursorRow < Screen.LastTermRow) {
        ++Screen.CursorRow;
        PlaceHardwareCursor();
    }
}

void ReverseIndex()
{
    if (Screen.CursorRow == Screen.RegionTop) {
        ScrollRegionDown();
    } else if (Screen.CursorRow > Screen.FirstTermRow) {
        --Screen.CursorRow;
        PlaceHardwareCursor();
    }
}

void SetRegion(uint16_t top, uint16_t bottom)
{
    if (top == 0) top = 1;
    if (bottom == 0) bottom = Screen.LastTermRow;
    if (top > Screen.LastTermRow || bottom < top || bottom > Screen.LastTermRow) return;
    Screen.RegionTop = static_cast<uint8_t>(top);
    Screen.RegionBottom = static_cast<uint8_t>(bottom);
    CursorTo(1, 1);  // home: in origin mode column 1 of the region's top row
}

void SaveCursor()
{
    Screen.SavedCursor = {Screen.CursorColumn, Screen.CursorRow, Screen.InvokedCharset,
                          Screen.CharsetG0,    Screen.CharsetG1, SetupRecord.OriginMode};
}

void RestoreCursor()
{
    // Restored without a range test: a column beyond a since-reduced width stays as saved.
    Screen.CursorColumn = Screen.SavedCursor.Column;
    Screen.CursorRow = Screen.SavedCursor.Row;
    Screen.InvokedCharset = Screen.SavedCursor.Invoked;
    Screen.CharsetG0 = Screen.SavedCursor.G0;
    Screen.CharsetG1 = Screen.SavedCursor.G1;
    SetupRecord.OriginMode = Screen.SavedCursor.OriginMode;
    PlaceHardwareCursor();
}

ScreenInspection InspectScreen()
{
    return {Screen.CursorRow,    Screen.CursorColumn,  Screen.RegionTop,
            Screen.RegionBottom, Screen.BaseAttribute, Screen.ReverseAttribute};
}
