// Character output: the translation through the invoked character set (US, UK, DEC special
// graphics onto code page 437 glyphs), insert mode, the right margin with its pending wrap, the
// cell write at the cursor, SCS/SI/SO and DECCOLM. Coordinates: 1-based columns and terminal
// rows; the logical width ScreenWidth (80 or 132) is independent of the physical Screen.Columns.
#include <algorithm>
#include <array>

#include "base/base.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "screen/screen_internal.h"

namespace {

constexpr uint8_t FirstGraphic = 95;  // '_'
constexpr uint8_t LastGraphic = 126;  // '~'
constexpr uint8_t PoundSign = 0x9C;   // code page 437

// The glyph for each character 95 to 126 of the special graphics set; stored straight into video
// memory, so the values below 20h show their code page 437 pictures.
constexpr std::array<uint8_t, 32> SpecialGraphicsTable = {
    0x20,  // _ blank
    0x04,  // ` diamond
    0xB0,  // a checkerboard
    0x09,  // b HT symbol
    0x0C,  // c FF symbol
    0x0D,  // d CR symbol
    0x0A,  // e LF symbol
    0xF8,  // f degree
    0xF1,  // g plus/minus
    0x12,  // h NL symbol
    0x0B,  // i VT symbol
    0xD9,  // j lower right corner
    0xBF,  // k upper right corner
    0xDA,  // l upper left corner
    0xC0,  // m lower left corner
    0xC5,  // n crossing lines
    0xC4,  // o scan line 1
    0xC4,  // p scan line 3
    0xC4,  // q horizontal line (scan line 5)
    0xC4,  // r scan line 7
    0xC4,  // s scan line 9
    0xC3,  // t left tee
    0xB4,  // u right tee
    0xC1,  // v bottom tee
    0xC2,  // w top tee
    0xB3,  // x vertical line
    0xF3,  // y less or equal
    0xF2,  // z greater or equal
    0xE3,  // { pi
    0xD8,  // | not equal
    0x9C,  // } pound sign
    0x07,  // ~ centred dot
};

// The glyph of every byte in each character set, by designation (US, UK, special graphics).
using GlyphTable = std::array<uint8_t, 256>;
constexpr GlyphTable GlyphsOf(uint8_t set)
{
    GlyphTable glyphs{};
    for (size_t ch = 0; ch < glyphs.size(); ++ch) glyphs[ch] = static_cast<uint8_t>(ch);
    if (set == CharsetUk) glyphs['#'] = PoundSign;
    if (set == CharsetSpecialGraphics) {
        for (size_t ch = FirstGraphic; ch <= LastGraphic; ++ch)
            glyphs[ch] = SpecialGraphicsTable[ch - FirstGraphic];
    }
    return glyphs;
}
constexpr std::array<XlatTable, 3> Glyphs = {MakeXlatTable(GlyphsOf(CharsetUs)),
                                             MakeXlatTable(GlyphsOf(CharsetUk)),
                                             MakeXlatTable(GlyphsOf(CharsetSpecialGraphics))};

// The designation of the set in use: G0's or G1's.
uint8_t InvokedDesignation()
{
    return Screen.InvokedCharset == 0 ? Screen.CharsetG0 : Screen.CharsetG1;
}

const XlatTable& InvokedGlyphs()
{
    return Glyphs[InvokedDesignation()];
}

}  // namespace

const XlatTable* InvokedGlyphTable()
{
    return &InvokedGlyphs();
}

bool InvokedGlyphsTranslate()
{
    return InvokedDesignation() != CharsetUs;
}

namespace {

uint8_t Translate(uint8_t ch)
{
    return InvokedGlyphs().Bytes[ch];
}

// Moves the cells from the cursor to the end of its physical row one cell right; the last cell
// of the row is lost.
void ShiftRowRight()
{
    const uint16_t cellsMoved = static_cast<uint16_t>(Screen.Columns - Screen.CursorColumn);
    const ScreenWrite write =
        BeginScreenWrite(static_cast<uint16_t>(Screen.CursorRow),
                         static_cast<uint16_t>(Screen.CursorColumn - 1), cellsMoved + 1u);
    MoveMemory(write.Segment, static_cast<uint16_t>(write.Offset + 2), write.Offset,
               static_cast<uint16_t>(cellsMoved * 2));
    EndScreenWrite(write, static_cast<uint16_t>(cellsMoved + 1));  // and the cursor cell
}

}  // namespace

void PutChar(uint8_t ch)
{
    ch = Translate(ch);
    // The shift comes before the margin test; beyond the physical row nothing is shifted.
    if (SetupRecord.InsertMode && Screen.CursorColumn <= Screen.Columns) ShiftRowRight();
    if (Screen.CursorColumn > RightMargin()) {
        if (SetupRecord.AutoWrap) {
            Index();
            CursorTo(1, 0);
        }
        // Without auto-wrap the character replaces the one in the last column. So it does when
        // the wrap's move to column 1 is refused (origin mode with the cursor outside the region,
        // where CR is refused too): written past the margin it would land in the next screen
        // row, and the column would grow with every character until it turned negative.
        if (Screen.CursorColumn > RightMargin()) Screen.CursorColumn = RightMargin();
    }
    PutCell(ch, static_cast<uint16_t>(Screen.CursorRow),
            static_cast<uint16_t>(Screen.CursorColumn - 1));
    ++Screen
          .CursorColumn;  // after the last column: ScreenWidth + 1, the wrap waits for the next one
    PlaceHardwareCursor();
}

uint16_t PutRunRoom()
{
    if (!HeldCellsDirect()) return 0;
    const int16_t lastColumn =
        std::min<int16_t>(RightMargin(), static_cast<int16_t>(Screen.Columns));
    if (Screen.CursorColumn > lastColumn)
        return 0;  // the wrap is pending, or beyond the physical row
    return static_cast<uint16_t>(lastColumn - Screen.CursorColumn + 1);
}

// In insert mode each character moves the rest of the physical row one cell right before it is
// written: n of them move it n cells at once.
void PutRun(const uint8_t* characters, uint16_t count)
{
    PutCells(characters, InvokedGlyphs(), count, static_cast<uint16_t>(Screen.CursorRow),
             static_cast<uint16_t>(Screen.CursorColumn - 1), SetupRecord.InsertMode != 0);
    Screen.CursorColumn = static_cast<int16_t>(Screen.CursorColumn + count);
    PlaceHardwareCursor();
}

void InvokeCharset(uint16_t set)
{
    if (set <= 1) Screen.InvokedCharset = static_cast<uint8_t>(set);  // SI 0, SO 1
}

namespace {

// The designation each final byte of SCS makes; every other byte keeps the designation. A table,
// not a choice between the finals: text that switches sets often switches between them at random.
constexpr uint8_t DesignationKept = 0xFF;
constexpr std::array<uint8_t, 256> DesignationOf = [] {
    std::array<uint8_t, 256> designations{};
    designations.fill(DesignationKept);
    designations['B'] = CharsetUs;               // US ASCII
    designations['A'] = CharsetUk;               // UK
    designations['0'] = CharsetSpecialGraphics;  // DEC special graphics
    return designations;
}();

}  // namespace

void DesignateCharset(uint16_t set, uint8_t final)
{
    const uint8_t designation = DesignationOf[final];
    if (designation == DesignationKept) return;
    if (set == 0) Screen.CharsetG0 = designation;
    if (set == 1) Screen.CharsetG1 = designation;
}

void SetScreenWidth(uint16_t width)
{
    // Another width than 80 or 132 keeps ScreenWidth but still does every following step.
    if (width == 80 || width == 132) SetupRecord.ScreenWidth = width;
    EraseTerminal();
    SetupRecord.OriginMode = 0;
    SetRegion(0, 0);
    CursorTo(1, 1);
}
