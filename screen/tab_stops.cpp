// Tab stops: one flag per logical column 1 to 132; HT, HTS, TBC and the default stops.
// Coordinates: 1-based columns of the cursor's own row.
#include <array>

#include "base/base.h"
#include "screen/screen.h"
#include "screen/screen_internal.h"

namespace {

constexpr int FirstDefaultStop = 9;
constexpr int DefaultStopSpacing = 8;

bool HasTabFlag(int column)
{
    return column >= 1 && column <= TabColumns;
}

}  // namespace

void TabForward()
{
    // A width read from a setup file beyond 132 has no tab stops past 132.
    int c = Screen.CursorColumn + 1;
    while (c <= SetupRecord.ScreenWidth && HasTabFlag(c) && !Screen.TabStops[c]) ++c;
    if (c <= SetupRecord.ScreenWidth && HasTabFlag(c)) CursorTo(static_cast<int16_t>(c), 0);
}

void SetTabStop()
{
    if (HasTabFlag(Screen.CursorColumn)) Screen.TabStops[Screen.CursorColumn] = true;
}

void ClearTabStop()
{
    if (HasTabFlag(Screen.CursorColumn)) Screen.TabStops[Screen.CursorColumn] = false;
}

void ClearAllTabStops()
{
    Screen.TabStops.fill(false);
}

void SetDefaultTabs()
{
    ClearAllTabStops();
    for (int c = FirstDefaultStop; c <= TabColumns; c += DefaultStopSpacing)
        Screen.TabStops[c] = true;
}
