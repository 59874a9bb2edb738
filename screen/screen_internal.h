// What the files of screen/ share among themselves and no other folder uses: the screen's
// size and bulk writes to video memory, the attribute bytes, the terminal cursor and region,
// the character set state kept by the saved cursor, the saved cursor itself, the window
// clearing and region scrolling of the erase operations, and what the screen shows of the
// screen mode; and the folder's state, in one struct.
#pragma once

#include <array>
#include <cstdint>

#include "screen/screen.h"

// ---- Video memory (video_memory.cpp) ----------------------------------------------------------

// A bulk write in progress: where its first cell is (the text buffer, or a multitasker's shadow
// buffer of it) and whether that is a shadow buffer.
struct ScreenWrite {
    uint16_t Segment = 0;
    uint16_t Offset = 0;
    bool Shadowed = false;
};
// Where `cells` cells from a 0-based screen cell are in video memory (the text buffer, or a
// multitasker's shadow buffer of it): the only computation of a cell's address, with the held
// rows applied (see the held screen below).
ScreenWrite LocateCells(uint16_t row, uint16_t column, uint32_t cells);
// Starts a bulk write of `cells` cells at a 0-based screen cell: finds its buffer and, with the
// retrace wait on a plain display, waits for the retrace and blanks the CGA picture.
ScreenWrite BeginScreenWrite(uint16_t row, uint16_t column, uint32_t cells);
// The BIOS's window scroll (INT 10h AH=06h, AH=07h; 0 lines blanks the window) in
// Screen.NormalAttribute, 0-based screen rows and columns, the held rows applied: the only way
// screen/ reaches the BIOS's scrolls.
enum class Scroll : uint8_t { Up, Down };
void ScrollWindow(Scroll direction, uint8_t lines, uint16_t top, uint16_t left, uint16_t bottom,
                  uint16_t right);
// Ends it: a multitasker is asked to show the changedCells from its first cell on, or the
// blanked picture comes back on.
void EndScreenWrite(const ScreenWrite& write, uint16_t changedCells);

// ---- Character sets (char_output.cpp) ---------------------------------------------------------

constexpr uint8_t CharsetUs = 0;
constexpr uint8_t CharsetUk = 1;
constexpr uint8_t CharsetSpecialGraphics = 2;
// The glyph of every byte in the invoked character set.
const XlatTable* InvokedGlyphTable();
// Whether the invoked character set shows some byte as another glyph (all but US ASCII).
bool InvokedGlyphsTranslate();

// ---- The saved cursor (cursor.cpp) ------------------------------------------------------------

struct SavedCursorState {
    int16_t Column = 1;
    int16_t Row = 1;
    uint8_t Invoked = 0;  // G0
    uint8_t G0 = CharsetUs;
    uint8_t G1 = CharsetUs;
    uint8_t OriginMode = 0;
};

// The last column of the logical width: ScreenWidth, but at most 32766, so that the 16-bit
// signed Screen.CursorColumn still holds the column after it (a width read from a damaged setup
// file may be anything up to 65535).
int16_t RightMargin();

// ---- The held screen (held_screen.cpp, cursor.cpp, video_memory.cpp) ------------------------
// Between HoldScreen and ReleaseScreen. The cursor placement asked for meanwhile is made once, by
// PlaceOwedCursor. The region's scrolls up are gathered: instead of moving the region's rows up
// each time, the row that scrolls off its top is blanked and becomes its new bottom row, so that
// the rows stand rotated in video memory until OrderHeldRows moves them into place at once.
// Meanwhile cells within one physical row and one-row windows go to the row that holds their
// screen row (HeldRow); every other access to video memory orders the rows first. Both rules are
// kept in one place each: LocateCells for every address, ScrollWindow for every BIOS scroll.
void PlaceOwedCursor();
// Finds out, when the screen is held, whether its cells can be stored straight into the text
// segment for the rest of the run.
void NoteHeldWrites();
// Gathers a scroll up of the rows top to bottom (screen rows): false when the screen is not
// held or its writes cannot be gathered (a retrace wait, a multitasker's buffer), and the
// scroll is to be made as usual.
bool HoldScrollUp(uint8_t top, uint8_t bottom);
// The row of video memory that holds screen row `row` now.
uint16_t HeldRow(uint16_t row);
// Whether the cells of a held screen are stored straight into the text segment: no retrace
// wait, no multitasker's buffer, the screen held.
bool HeldCellsDirect();
// Cells of a held screen along one physical row as PutCell writes them one by one, each character
// shown as its entry in glyphs; when inserting, the cells from `column` to the end
// of the row first move `count` cells right (those pushed past its end are lost). Only while
// HeldCellsDirect.
void PutCells(const uint8_t* characters, const XlatTable& glyphs, uint16_t count, uint16_t row,
              uint16_t column, bool inserting);
void OrderHeldRows();

// ---- Erasing and scrolling (erase_scroll.cpp) -------------------------------------------------

// Blanks a window in Screen.NormalAttribute: 1-based columns, screen rows (= terminal rows).
void ClearWindow(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom);
void ScrollRegionUp();
void ScrollRegionDown();

// ---- Screen mode (attributes.cpp) -------------------------------------------------------------

// ---- The folder's state -----------------------------------------------------------------------

// What a rendition step leaves: the attribute in the low byte, bit 8 set when its colours are
// swapped.
using RenditionResult = uint16_t;
// For each rendition step (RenditionStep), its result from each of the 512 states (a set's is
// the same from every state). The tables are filled by the steps themselves whenever what they
// depend on has changed since: the adapter and, on a monochrome one, BaseAttribute; for a set
// also NormalAttribute.
struct RenditionTables {
    uint32_t StepKey = UINT32_MAX;
    uint32_t SetKey = UINT32_MAX;
    std::array<std::array<RenditionResult, 512>, RenditionStepCount> Steps{};
};
// The tables of the rendition steps, filled for the adapter and attributes of now.
const RenditionTables& CurrentTables();
// The rendition as the tables index it: the current attribute, bit 8 set when its colours are
// swapped.
uint16_t RenditionState();
void SetRenditionState(uint16_t state);

constexpr int TabColumns = 132;  // tab stops are kept for the widest logical width

// The screen's state, as the program's load leaves it: ReloadScreen puts a fresh one back.
struct ScreenState {
    // Video memory (video_memory.cpp): the physical screen's size.
    uint16_t Columns = 80;
    uint16_t Rows = 25;
    // The held rows: the region whose scrolls up are gathered, and how many rows its rows stand
    // rotated by (0: in place). The rotated rows are only ever those of one region.
    uint8_t HeldTop = 0;
    uint8_t HeldBottom = 0;
    uint8_t HeldScrolls = 0;
    // Where a held run's cells go: the text segment, when they can be stored there directly (no
    // retrace wait, no multitasker's buffer). Asked once when the screen is held.
    bool HeldDirect = false;
    uint16_t HeldSegment = 0;
    // The rows moved aside while the held rows are put in order: at most the screen's rows of
    // the widest text mode.
    std::array<uint8_t, 25 * 2 * 255> RowsAside{};
    bool Held = false;  // between HoldScreen and ReleaseScreen (held_screen.cpp)

    // Attributes (attributes.cpp). BaseAttribute is the setup screens' frame: the colours of
    // the settings.
    uint8_t BaseAttribute = 0x07;
    uint8_t ReverseAttribute = 0x70;
    uint8_t NormalAttribute = 0x07;
    uint8_t CurrentAttribute = 0x07;
    // Whether the cells on screen are drawn with their colours exchanged. ScreenInit draws an
    // unreversed screen whatever ScreenReverse holds; SetScreenReverse compares with this.
    bool ShownReversed = false;
    uint8_t AttrColours = 0;  // scratch, valid from a split to the next join
    uint8_t AttrFlags = 0;
    bool AttrReversed = false;  // the current rendition has its colours swapped
    RenditionTables Renditions;

    // The terminal cursor and region (cursor.cpp). Members that are written together stand
    // apart: the compiler joins adjacent stores into one, which takes more instructions to
    // assemble than the stores it saves.
    int16_t CursorColumn = 1;
    uint8_t FirstTermRow = 1;
    uint8_t LastTermRow = 24;
    int16_t CursorRow = 1;
    uint8_t RegionTop = 1;
    uint8_t RegionBottom = 24;
    // While the screen is held, the cursor position of the last placement or parking (terminal
    // coordinates, made a BIOS position by PlaceOwedCursor). The hold keeps the BIOS call each
    // step made, not the wish to place the cursor, so that the BIOS cursor ends where the last
    // step's call left it: a placement asked for while the cursor is hidden makes no call, and
    // so owes none.
    int16_t OwedRow = 0;
    SavedCursorState SavedCursor;
    int16_t OwedColumn = 0;
    uint8_t CharsetG0 = CharsetUs;  // designation of G0 (char_output.cpp)
    bool PlacementOwed = false;

    // Character sets (char_output.cpp); G0's designation stands above.
    uint8_t CharsetG1 = CharsetUs;  // designation of G1
    uint8_t InvokedCharset = 0;     // 0: G0 in use, 1: G1 in use

    std::array<bool, TabColumns + 1> TabStops{};  // index = column; [0] unused (tab_stops.cpp)

    // Rows x Columns cells, kept to the end; the heap went with the machine's power-on
    // (screen_init.cpp).
    uint8_t* SaveBuffer = nullptr;
};
extern ScreenState Screen;
