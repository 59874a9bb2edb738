// Tab stops: one flag per logical column 1 to 132; HT, HTS, TBC and the default stops.
// Coordinates: 1-based columns of the cursor's own row.
#include <array>

#include "base/base.h"
#include "screen/screen.h"
#include "screen/screen_internal.h"

namespace {

constexpr int TabColumns = 132;
constexpr int FirstDefaultStop = 9;
constexpr int DefaultStopSpacing = 8;

std::array<bool, TabColumns + 1> TabStops{};  // index = column; [0] unused

bool HasTabFlag(int column)
{
    return column >= 1 && column <= TabColumns;
}

}  // namespace

void TabForward()
{
    // A width read from a setup file beyond 132 has no tab stops past 132.
    int c = CursorColumn + 1;
    while (c <= SetupRecord.ScreenWidth && HasTabFlag(c) && !TabStops[c]) ++c;
    if (c <= SetupRecord.ScreenWidth && HasTabFlag(c)) CursorTo(static_cast<int16_t>(c), 0);
}

void SetTabStop()
{
    if (HasTabFlag(CursorColumn)) TabStops[CursorColumn] = true;
}

void ClearTabStop()
{
    if (HasTabFlag(CursorColumn)) TabStops[CursorColumn] = false;
}

void ClearAllTabStops()
{
    TabStops.fill(false);
}

void SetDefaultTabs()
{
    ClearAllTabStops();
    for (int c = FirstDefaultStop; c <= TabColumns; c += DefaultStopSpacing) TabStops[c] = true;
}

void ReloadTabStops()
{
    TabStops.fill(false);
}
