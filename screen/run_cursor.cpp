// The cursor of a held run in the run's own variables: the interpreter's ground-state loop keeps
// the terminal cursor, the rendition, the invoked glyphs and the address of the cursor's row in
// a RunCursor, so that none of them is read again after each store into video memory, and hands
// them back to the screen's state once. Each operation here does what its counterpart on the
// screen's state does (PutRun, MoveIfAllowed, Index, the rendition steps, SO/SI, SCS); the
// conditions TakeRunCursor asks for are what lets them be that short.
#include <algorithm>

#include "base/base.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "screen/screen_internal.h"

// Link-time optimisation is asked to inline these into the loop: the cursor then lives in
// registers. A build without it keeps them plain calls.
#pragma GCC diagnostic ignored "-Wattributes"

namespace {

// Where column 1 of the cursor's row is now, the held rows applied (LocateCells).
[[gnu::always_inline]] inline void LocateRow(RunCursor& cursor)
{
    const ScreenWrite row = LocateCells(static_cast<uint16_t>(cursor.Row), 0, Screen.Columns);
    cursor.Segment = row.Segment;
    cursor.RowOffset = row.Offset;
}

}  // namespace

[[gnu::always_inline]] bool TakeRunCursor(RunCursor& cursor)
{
    if (!HeldCellsDirect() || SetupRecord.InsertMode != 0 || SetupRecord.OriginMode != 0)
        return false;
    const int16_t margin = RightMargin();
    if (margin < 1) return false;
    cursor.Column = Screen.CursorColumn;
    cursor.Row = Screen.CursorRow;
    CurrentTables();  // filled now, so that the steps below only look them up
    cursor.Rendition = RenditionState();
    cursor.Placed = false;
    cursor.NewLineMode = SetupRecord.NewLineMode != 0;
    cursor.Glyphs = InvokedGlyphTable();
    cursor.Margin = margin;
    cursor.LastColumn = std::min<int16_t>(margin, static_cast<int16_t>(Screen.Columns));
    cursor.LastTermRow = Screen.LastTermRow;
    cursor.RegionTop = Screen.RegionTop;
    cursor.RegionBottom = Screen.RegionBottom;
    LocateRow(cursor);
    return true;
}

// Every operation that moves the cursor asks for a placement where it leaves it, so that the last
// one asked for is where the cursor stands at the end; a hidden cursor stays parked.
[[gnu::always_inline]] void GiveBackRunCursor(const RunCursor& cursor)
{
    Screen.CursorColumn = cursor.Column;
    Screen.CursorRow = cursor.Row;
    SetRenditionState(cursor.Rendition);
    if (cursor.Placed) PlaceHardwareCursor();
}

[[gnu::always_inline]] uint16_t RunCellsRoom(const RunCursor& cursor)
{
    if (cursor.Column > cursor.LastColumn) return 0;  // the wrap is pending, or past the row
    return static_cast<uint16_t>(cursor.LastColumn - cursor.Column + 1);
}

[[gnu::always_inline]] void RunCells(RunCursor& cursor, const uint8_t* characters, uint16_t count)
{
    StoreCells(cursor.Segment, static_cast<uint16_t>(cursor.RowOffset + (cursor.Column - 1) * 2),
               characters, cursor.Glyphs, static_cast<uint8_t>(cursor.Rendition), count);
    cursor.Column = static_cast<int16_t>(cursor.Column + count);
    cursor.Placed = true;
}

[[gnu::always_inline]] void RunMoveTo(RunCursor& cursor, int column, int row)
{
    if (column < 1 || column > cursor.Margin || row < 1 || row > cursor.LastTermRow) return;
    cursor.Column = static_cast<int16_t>(column);
    cursor.Placed = true;
    if (row == cursor.Row) return;
    cursor.Row = static_cast<int16_t>(row);
    LocateRow(cursor);
}

[[gnu::always_inline]] void RunIndex(RunCursor& cursor)
{
    if (cursor.Row == cursor.RegionBottom) {
        if (!HoldScrollUp(static_cast<uint8_t>(cursor.RegionTop),
                          static_cast<uint8_t>(cursor.RegionBottom))) {
            ScrollWindow(Scroll::Up, 1, static_cast<uint16_t>(cursor.RegionTop), 0,
                         static_cast<uint16_t>(cursor.RegionBottom),
                         static_cast<uint16_t>(Screen.Columns - 1));
        }
        LocateRow(cursor);  // the cursor's row is another row of video memory now
        cursor.Placed = true;
    } else if (cursor.Row < cursor.LastTermRow) {
        ++cursor.Row;
        LocateRow(cursor);
        cursor.Placed = true;
    }
}

[[gnu::always_inline]] void RunSetRendition(RunCursor& cursor, uint8_t code)
{
    cursor.Rendition = Screen.Renditions.Set[RenditionRowOf[code]];
}

[[gnu::always_inline]] void RunAddRendition(RunCursor& cursor, uint8_t code)
{
    cursor.Rendition = Screen.Renditions.Add[RenditionRowOf[code]][cursor.Rendition];
}

[[gnu::always_inline]] void RunRemoveRendition(RunCursor& cursor, uint8_t code)
{
    cursor.Rendition = Screen.Renditions.Remove[RenditionRowOf[code]][cursor.Rendition];
}

[[gnu::always_inline]] void RunInvokeCharset(RunCursor& cursor, uint16_t set)
{
    InvokeCharset(set);
    cursor.Glyphs = InvokedGlyphTable();
}

[[gnu::always_inline]] void RunDesignateCharset(RunCursor& cursor, uint16_t set, uint8_t final)
{
    DesignateCharset(set, final);
    cursor.Glyphs = InvokedGlyphTable();
}
