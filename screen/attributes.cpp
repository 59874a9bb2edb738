// Character attributes and colours: the four attribute bytes, the split form of an attribute
// (colours and rendition flags) with its swap, the SGR renditions on colour and monochrome
// adapters, DEC screen reverse and the recolouring of the whole screen. Cells are addressed
// from the first screen cell (row 0, the status line) on.
#include <array>
#include <cstdint>

#include "base/base.h"
#include "platform/pc_hardware.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "screen/screen_internal.h"

uint8_t BaseAttribute = 0x07;
uint8_t ReverseAttribute = 0x70;
uint8_t NormalAttribute = 0x07;
uint8_t CurrentAttribute = 0x07;
bool ShownReversed = false;

namespace {

constexpr uint8_t MonoNormalForeground = 0x06;  // either bit: an ordinary (not underlined) cell
constexpr uint8_t MonoUnderline = 0x01;
constexpr uint8_t MonoBackground = 0x70;
constexpr uint8_t BoldFlag = 0x08;
constexpr uint8_t BlinkFlag = 0x80;

uint8_t AttrColours = 0;  // scratch, valid from a split to the next join
uint8_t AttrFlags = 0;
bool AttrReversed = false;  // the current rendition has its colours swapped

bool Monochrome()
{
    return Startup.VideoMode == VideoModeMonochrome;
}

void SplitAttribute(uint8_t attribute)
{
    AttrFlags = 0;
    AttrColours = attribute;
    if (Monochrome()) {
        if (attribute & MonoNormalForeground) {
            AttrColours |= BaseAttribute;
        } else if (attribute & MonoUnderline) {
            AttrFlags = MonoUnderline;
            if (attribute & MonoBackground) {
                AttrColours &= ~MonoUnderline;
            } else {
                AttrColours |= BaseAttribute;
            }
        }
    }
    if (AttrColours & BoldFlag) AttrFlags |= BoldFlag;
    if (AttrColours & BlinkFlag) AttrFlags |= BlinkFlag;
    AttrColours &= ~(BoldFlag | BlinkFlag);
}

uint8_t JoinAttribute()
{
    if (AttrFlags & MonoUnderline) AttrColours &= ~MonoNormalForeground;
    return AttrColours | AttrFlags;
}

void SwapColours()
{
    AttrColours = static_cast<uint8_t>(AttrColours << 4 | AttrColours >> 4);
}

void SwapRendition()
{
    AttrReversed = true;
    SwapColours();
}

void UnswapRendition()
{
    AttrReversed = false;
    SwapColours();
}

// Rewrites the attribute of every screen cell, the status line included, with `recolour`
// applied to its split form; the characters stay.
template <typename Recolour>
void RewriteEveryAttribute(Recolour recolour)
{
    const uint16_t cells = static_cast<uint16_t>(ScreenRows * ScreenColumns);
    const ScreenWrite write = BeginScreenWrite(0, 0, cells);
    for (uint16_t i = 0; i < cells; ++i) {
        const uint16_t offset = static_cast<uint16_t>(write.Offset + i * 2);
        const uint16_t cell = PeekWord(write.Segment, offset);
        SplitAttribute(static_cast<uint8_t>(cell >> 8));
        recolour();
        PokeWord(write.Segment, offset,
                 static_cast<uint16_t>(JoinAttribute() << 8 | (cell & 0xFF)));
    }
    EndScreenWrite(write, cells);
}

}  // namespace

uint8_t ReverseOf(uint8_t attribute)
{
    SplitAttribute(attribute);
    SwapColours();
    return JoinAttribute();
}

namespace {

// The three rendition steps, worked out on the split form of the attribute. What each leaves
// depends only on CurrentAttribute and AttrReversed (not for a set), NormalAttribute (only for a
// set), BaseAttribute (only on a monochrome adapter) and the adapter: the tables below hold
// their results.
void ComputeSet(uint8_t code)
{
    AttrReversed = false;
    SplitAttribute(NormalAttribute);
    switch (code) {
        case RenditionNormal: break;  // SGR 0: the flags of NormalAttribute stay
        case RenditionBold: AttrFlags = BoldFlag; break;    // SGR 1
        case RenditionBlink: AttrFlags = BlinkFlag; break;  // SGR 5
        case RenditionReverse: SwapRendition(); break;      // SGR 7
        case RenditionUnderline:                            // SGR 4: shown as reverse in colour
            if (Monochrome()) {
                AttrFlags = MonoUnderline;
            } else {
                SwapRendition();
            }
            break;
        default: break;
    }
    CurrentAttribute = JoinAttribute();
}

void ComputeAdd(uint8_t code)
{
    SplitAttribute(CurrentAttribute);
    switch (code) {
        case RenditionNormal: break;                         // SGR 0 later: no reset
        case RenditionBold: AttrFlags |= BoldFlag; break;    // SGR 1
        case RenditionBlink: AttrFlags |= BlinkFlag; break;  // SGR 5
        case RenditionReverse:                               // SGR 7
            if (!AttrReversed) SwapRendition();
            break;
        case RenditionUnderline:  // SGR 4: in colour the same swap as reverse
            if (Monochrome()) {
                AttrFlags |= MonoUnderline;
            } else if (!AttrReversed) {
                SwapRendition();
            }
            break;
        default: break;
    }
    CurrentAttribute = JoinAttribute();
}

void ComputeRemove(uint8_t code)
{
    SplitAttribute(CurrentAttribute);
    switch (code) {
        case RenditionBold: AttrFlags &= ~BoldFlag; break;    // SGR 22
        case RenditionBlink: AttrFlags &= ~BlinkFlag; break;  // SGR 25
        case RenditionReverse:                                // SGR 27
            if (AttrReversed) UnswapRendition();
            break;
        case RenditionUnderline:  // SGR 24: in colour it ends a reverse too
            if (Monochrome()) {
                AttrFlags &= ~MonoUnderline;
            } else if (AttrReversed) {
                UnswapRendition();
            }
            break;
        default: break;
    }
    CurrentAttribute = JoinAttribute();
}

// The rendition codes by table row; any other code is the last row, which still splits and
// joins the attribute as the steps above do with a code they do not know.
constexpr uint8_t RenditionRows = 6;
constexpr std::array<uint8_t, 256> RenditionRowOf = [] {
    std::array<uint8_t, 256> rows{};
    rows.fill(RenditionRows - 1);
    rows[RenditionNormal] = 0;
    rows[RenditionBold] = 1;
    rows[RenditionUnderline] = 2;
    rows[RenditionBlink] = 3;
    rows[RenditionReverse] = 4;
    return rows;
}();
constexpr std::array<uint8_t, RenditionRows> RenditionCodes = {
    RenditionNormal, RenditionBold, RenditionUnderline, RenditionBlink, RenditionReverse, 0};

// What a step leaves: the attribute in the low byte, bit 8 set when its colours are swapped.
using RenditionResult = uint16_t;
constexpr uint16_t ReversedBit = 0x100;

uint16_t StateIndex()
{
    return static_cast<uint16_t>(CurrentAttribute | (AttrReversed ? ReversedBit : 0));
}

void TakeResult(RenditionResult result)
{
    CurrentAttribute = static_cast<uint8_t>(result);
    AttrReversed = (result & ReversedBit) != 0;
}

// For each code, the result of adding and of removing it from each of the 512 states, and of a
// set. The tables are filled by the steps themselves whenever what they depend on has changed
// since: the adapter and, on a monochrome one, BaseAttribute; for a set also NormalAttribute.
struct RenditionTables {
    uint32_t StepKey = UINT32_MAX;
    uint32_t SetKey = UINT32_MAX;
    std::array<std::array<RenditionResult, 512>, RenditionRows> Add{};
    std::array<std::array<RenditionResult, 512>, RenditionRows> Remove{};
    std::array<RenditionResult, RenditionRows> Set{};
};
RenditionTables Renditions;

uint32_t StepKey()
{
    return Monochrome() ? 0x100u | BaseAttribute : 0u;
}

uint32_t SetKey()
{
    return StepKey() << 8 | NormalAttribute;
}

template <typename Step>
void FillSteps(std::array<std::array<RenditionResult, 512>, RenditionRows>& table, Step step)
{
    for (uint8_t row = 0; row < RenditionRows; ++row) {
        for (uint16_t state = 0; state < 512; ++state) {
            TakeResult(state);
            step(RenditionCodes[row]);
            table[row][state] = StateIndex();
        }
    }
}

// The set key holds the step key, so one comparison finds either change.
[[gnu::noinline]] void FillTables()
{
    const RenditionResult before = StateIndex();
    if (Renditions.StepKey != StepKey()) {
        FillSteps(Renditions.Add, ComputeAdd);
        FillSteps(Renditions.Remove, ComputeRemove);
        Renditions.StepKey = StepKey();
    }
    for (uint8_t row = 0; row < RenditionRows; ++row) {
        ComputeSet(RenditionCodes[row]);
        Renditions.Set[row] = StateIndex();
    }
    Renditions.SetKey = SetKey();
    TakeResult(before);
}

const RenditionTables& CurrentTables()
{
    if (Renditions.SetKey != SetKey()) [[unlikely]]
        FillTables();
    return Renditions;
}

}  // namespace

// Each step is one lookup in the table of what it leaves.
void SetRendition(uint8_t code)
{
    TakeResult(CurrentTables().Set[RenditionRowOf[code]]);
}

void AddRendition(uint8_t code)
{
    TakeResult(CurrentTables().Add[RenditionRowOf[code]][StateIndex()]);
}

void RemoveRendition(uint8_t code)
{
    TakeResult(CurrentTables().Remove[RenditionRowOf[code]][StateIndex()]);
}

// The screen is swapped when the wanted mode differs from what the screen shows, not from the
// ScreenReverse setting: at the first reset of start-up ScreenReverse may already hold 1 from
// the setup file while ScreenInit drew an unreversed screen. After that first reset the two
// agree, since only this operation changes either.
void SetScreenReverse(uint8_t on)
{
    const bool wanted = on != 0;
    if (wanted != ShownReversed) {
        RewriteEveryAttribute(SwapColours);
        NormalAttribute = ReverseOf(NormalAttribute);
        CurrentAttribute = ReverseOf(CurrentAttribute);
        ShownReversed = wanted;
    }
    SetupRecord.ScreenReverse = on;
}

void RecolourScreen()
{
    SplitAttribute(BaseAttribute);
    const uint8_t oldColours = AttrColours;
    BaseAttribute =
        static_cast<uint8_t>(SetupRecord.ForegroundColor + 16 * SetupRecord.BackgroundColor);
    ReverseAttribute = ReverseOf(BaseAttribute);
    // On a reversed screen the terminal's own attributes are the reverse of the new pair, as the
    // cells become below: new text and erased cells then match the rest of the screen, and
    // leaving the reversed mode later gives the new colours back, not their reverse.
    NormalAttribute = ShownReversed ? ReverseAttribute : BaseAttribute;
    CurrentAttribute = NormalAttribute;
    // Cells in the old base colours take the new base colours, every other cell the new reverse
    // colours; each keeps its own bold, blink and underline flags.
    RewriteEveryAttribute([oldColours] {
        AttrColours = AttrColours == oldColours ? BaseAttribute : ReverseAttribute;
    });
}

void ReloadAttributes()
{
    BaseAttribute = 0x07;
    ReverseAttribute = 0x70;
    NormalAttribute = 0x07;
    CurrentAttribute = 0x07;
    ShownReversed = false;
    AttrColours = 0;
    AttrFlags = 0;
    AttrReversed = false;
    Renditions.StepKey = UINT32_MAX;  // filled afresh at the first step
    Renditions.SetKey = UINT32_MAX;
}
