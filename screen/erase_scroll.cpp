// Scrolling the region and erasing in display and in line, all through the BIOS window calls (a
// held screen's scrolls up are gathered, see screen_internal.h); new blank cells take
// Screen.NormalAttribute. Coordinates: 1-based columns, terminal rows 1 to 24 (= screen rows).
// Erasing spans the physical rows of Screen.Columns cells and never moves the cursor; scrolling
// spans the full physical width of the region's rows.
#include <algorithm>

#include "platform/platform.h"
#include "screen/screen.h"
#include "screen/screen_internal.h"

namespace {
constexpr uint8_t BlankWindow = 0;  // AL = 0: the whole window is blanked
constexpr uint8_t OneLine = 1;
}  // namespace

void ClearWindow(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom)
{
    ScrollWindow(Scroll::Up, BlankWindow, top, left - 1, bottom, right - 1);
}

void ScrollRegionUp()
{
    if (!HoldScrollUp(Screen.RegionTop, Screen.RegionBottom)) {
        ScrollWindow(Scroll::Up, OneLine, Screen.RegionTop, 0, Screen.RegionBottom,
                     Screen.Columns - 1);
    }
    PlaceHardwareCursor();
}

void ScrollRegionDown()
{
    ScrollWindow(Scroll::Down, OneLine, Screen.RegionTop, 0, Screen.RegionBottom,
                 Screen.Columns - 1);
    PlaceHardwareCursor();
}

void EraseLineRight()
{
    // A cursor beyond the physical row (after the last column, or past column 80 with width 132
    // on an 80-column screen) has nothing to its right on that row: nothing is erased.
    if (Screen.CursorColumn > Screen.Columns) return;
    ClearWindow(Screen.CursorColumn, Screen.CursorRow, Screen.Columns, Screen.CursorRow);
}

void EraseLineLeft()
{
    // The cursor cell is included; a cursor beyond the physical row erases the whole row.
    const uint16_t right = std::min<uint16_t>(Screen.CursorColumn, Screen.Columns);
    ClearWindow(1, Screen.CursorRow, right, Screen.CursorRow);
}

void EraseBelow()
{
    EraseLineRight();
    if (Screen.CursorRow < Screen.LastTermRow)
        ClearWindow(1, Screen.CursorRow + 1, Screen.Columns, Screen.LastTermRow);
}

void EraseAbove()
{
    EraseLineLeft();
    if (Screen.CursorRow > Screen.FirstTermRow)
        ClearWindow(1, Screen.FirstTermRow, Screen.Columns, Screen.CursorRow - 1);
}

void EraseTerminal()
{
    ClearWindow(1, Screen.FirstTermRow, Screen.Columns, Screen.LastTermRow);
}
