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
    cursor.Translated = InvokedGlyphsTranslate();
    cursor.Margin = margin;
    cursor.LastColumn = std::min<int>(margin, Screen.Columns);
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
    Screen.CursorColumn = static_cast<int16_t>(cursor.Column);
    Screen.CursorRow = static_cast<int16_t>(cursor.Row);
    SetRenditionState(cursor.Rendition);
    if (cursor.Placed) PlaceHardwareCursor();
}

// None when the wrap is pending, or the cursor stands past the physical row.
[[gnu::always_inline]] int RunCellsRoom(const RunCursor& cursor)
{
    return cursor.LastColumn - cursor.Column + 1;
}

[[gnu::always_inline]] void RunCells(RunCursor& cursor, const uint8_t* characters,
                                     uint16_t readable, uint16_t count)
{
    const auto offset = static_cast<uint16_t>(cursor.RowOffset + (cursor.Column - 1) * 2);
    const auto attribute = static_cast<uint8_t>(cursor.Rendition);
    if (cursor.Translated) {
        StoreCells(cursor.Segment, offset, characters, readable, *cursor.Glyphs, attribute, count);
    } else {
        StoreText(cursor.Segment, offset, characters, readable, attribute, count);  // as they are
    }
    cursor.Column += count;
    cursor.Placed = true;
}

[[gnu::always_inline]] void RunMoveTo(RunCursor& cursor, int column, int row)
{
    if (column < 1 || column > cursor.Margin || row < 1 || row > cursor.LastTermRow) return;
    cursor.Column = column;
    cursor.Placed = true;
    if (row == cursor.Row) return;
    cursor.Row = row;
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

[[gnu::always_inline]] void RunRendition(RunCursor& cursor, uint8_t step)
{
    cursor.Rendition = Screen.Renditions.Steps[step][cursor.Rendition];
}

[[gnu::always_inline]] void RunInvokeCharset(RunCursor& cursor, uint16_t set)
{
    InvokeCharset(set);
    cursor.Glyphs = InvokedGlyphTable();
    cursor.Translated = InvokedGlyphsTranslate();
}

[[gnu::always_inline]] void RunDesignateCharset(RunCursor& cursor, uint16_t set, uint8_t final)
{
    DesignateCharset(set, final);
    cursor.Glyphs = InvokedGlyphTable();
    cursor.Translated = InvokedGlyphsTranslate();
}
