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

namespace {

constexpr uint8_t MonoNormalForeground = 0x06;  // either bit: an ordinary (not underlined) cell
constexpr uint8_t MonoUnderline = 0x01;
constexpr uint8_t MonoBackground = 0x70;
constexpr uint8_t BoldFlag = 0x08;
constexpr uint8_t BlinkFlag = 0x80;

bool Monochrome()
{
    return Startup.VideoMode == VideoModeMonochrome;
}

void SplitAttribute(uint8_t attribute)
{
    Screen.AttrFlags = 0;
    Screen.AttrColours = attribute;
    if (Monochrome()) {
        if (attribute & MonoNormalForeground) {
            Screen.AttrColours |= Screen.BaseAttribute;
        } else if (attribute & MonoUnderline) {
            Screen.AttrFlags = MonoUnderline;
            if (attribute & MonoBackground) {
                Screen.AttrColours &= ~MonoUnderline;
            } else {
                Screen.AttrColours |= Screen.BaseAttribute;
            }
        }
    }
    if (Screen.AttrColours & BoldFlag) Screen.AttrFlags |= BoldFlag;
    if (Screen.AttrColours & BlinkFlag) Screen.AttrFlags |= BlinkFlag;
    Screen.AttrColours &= ~(BoldFlag | BlinkFlag);
}

uint8_t JoinAttribute()
{
    if (Screen.AttrFlags & MonoUnderline) Screen.AttrColours &= ~MonoNormalForeground;
    return Screen.AttrColours | Screen.AttrFlags;
}

void SwapColours()
{
    Screen.AttrColours = static_cast<uint8_t>(Screen.AttrColours << 4 | Screen.AttrColours >> 4);
}

void SwapRendition()
{
    Screen.AttrReversed = true;
    SwapColours();
}

void UnswapRendition()
{
    Screen.AttrReversed = false;
    SwapColours();
}

// Rewrites the attribute of every screen cell, the status line included, with `recolour`
// applied to its split form; the characters stay.
template <typename Recolour>
void RewriteEveryAttribute(Recolour recolour)
{
    const uint16_t cells = static_cast<uint16_t>(Screen.Rows * Screen.Columns);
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
// depends only on Screen.CurrentAttribute and Screen.AttrReversed (not for a set),
// Screen.NormalAttribute (only for a set), Screen.BaseAttribute (only on a monochrome adapter) and
// the adapter: the tables below hold their results.
void ComputeSet(uint8_t code)
{
    Screen.AttrReversed = false;
    SplitAttribute(Screen.NormalAttribute);
    switch (code) {
        case RenditionNormal: break;  // SGR 0: the flags of Screen.NormalAttribute stay
        case RenditionBold: Screen.AttrFlags = BoldFlag; break;    // SGR 1
        case RenditionBlink: Screen.AttrFlags = BlinkFlag; break;  // SGR 5
        case RenditionReverse: SwapRendition(); break;             // SGR 7
        case RenditionUnderline:  // SGR 4: shown as reverse in colour
            if (Monochrome()) {
                Screen.AttrFlags = MonoUnderline;
            } else {
                SwapRendition();
            }
            break;
        default: break;
    }
    Screen.CurrentAttribute = JoinAttribute();
}

void ComputeAdd(uint8_t code)
{
    SplitAttribute(Screen.CurrentAttribute);
    switch (code) {
        case RenditionNormal: break;                                // SGR 0 later: no reset
        case RenditionBold: Screen.AttrFlags |= BoldFlag; break;    // SGR 1
        case RenditionBlink: Screen.AttrFlags |= BlinkFlag; break;  // SGR 5
        case RenditionReverse:                                      // SGR 7
            if (!Screen.AttrReversed) SwapRendition();
            break;
        case RenditionUnderline:  // SGR 4: in colour the same swap as reverse
            if (Monochrome()) {
                Screen.AttrFlags |= MonoUnderline;
            } else if (!Screen.AttrReversed) {
                SwapRendition();
            }
            break;
        default: break;
    }
    Screen.CurrentAttribute = JoinAttribute();
}

void ComputeRemove(uint8_t code)
{
    SplitAttribute(Screen.CurrentAttribute);
    switch (code) {
        case RenditionBold: Screen.AttrFlags &= ~BoldFlag; break;    // SGR 22
        case RenditionBlink: Screen.AttrFlags &= ~BlinkFlag; break;  // SGR 25
        case RenditionReverse:                                       // SGR 27
            if (Screen.AttrReversed) UnswapRendition();
            break;
        case RenditionUnderline:  // SGR 24: in colour it ends a reverse too
            if (Monochrome()) {
                Screen.AttrFlags &= ~MonoUnderline;
            } else if (Screen.AttrReversed) {
                UnswapRendition();
            }
            break;
        default: break;
    }
    Screen.CurrentAttribute = JoinAttribute();
}

// The code of each row of a step's tables (RenditionStep); the last is one no step knows.
constexpr std::array<uint8_t, RenditionCodeRows> RenditionCodes = {
    RenditionNormal, RenditionBold, RenditionUnderline, RenditionBlink, RenditionReverse, 0};

constexpr uint16_t ReversedBit = 0x100;

uint16_t StateIndex()
{
    return static_cast<uint16_t>(Screen.CurrentAttribute | (Screen.AttrReversed ? ReversedBit : 0));
}

void TakeResult(RenditionResult result)
{
    Screen.CurrentAttribute = static_cast<uint8_t>(result);
    Screen.AttrReversed = (result & ReversedBit) != 0;
}

uint32_t StepKey()
{
    return Monochrome() ? 0x100u | Screen.BaseAttribute : 0u;
}

uint32_t SetKey()
{
    return StepKey() << 8 | Screen.NormalAttribute;
}

template <typename Step>
void FillSteps(RenditionOp op, Step step)
{
    for (const uint8_t code : RenditionCodes) {
        auto& table = Screen.Renditions.Steps[RenditionStep(op, code)];
        for (uint16_t state = 0; state < 512; ++state) {
            TakeResult(state);
            step(code);
            table[state] = StateIndex();
        }
    }
}

// The set key holds the step key, so one comparison finds either change.
[[gnu::noinline]] void FillTables()
{
    const RenditionResult before = StateIndex();
    auto& steps = Screen.Renditions.Steps;
    if (Screen.Renditions.StepKey != StepKey()) {
        for (uint16_t state = 0; state < 512; ++state) steps[RenditionKeep][state] = state;
        FillSteps(RenditionOp::Add, ComputeAdd);
        FillSteps(RenditionOp::Remove, ComputeRemove);
        Screen.Renditions.StepKey = StepKey();
    }
    for (const uint8_t code : RenditionCodes) {
        ComputeSet(code);
        steps[RenditionStep(RenditionOp::Set, code)].fill(StateIndex());
    }
    Screen.Renditions.SetKey = SetKey();
    TakeResult(before);
}

}  // namespace

const RenditionTables& CurrentTables()
{
    if (Screen.Renditions.SetKey != SetKey()) [[unlikely]]
        FillTables();
    return Screen.Renditions;
}

uint16_t RenditionState()
{
    return StateIndex();
}

void SetRenditionState(uint16_t state)
{
    TakeResult(state);
}

// Each step is one lookup in the table of what it leaves.
void SetRendition(uint8_t code)
{
    TakeResult(CurrentTables().Steps[RenditionStep(RenditionOp::Set, code)][StateIndex()]);
}

void AddRendition(uint8_t code)
{
    TakeResult(CurrentTables().Steps[RenditionStep(RenditionOp::Add, code)][StateIndex()]);
}

void RemoveRendition(uint8_t code)
{
    TakeResult(CurrentTables().Steps[RenditionStep(RenditionOp::Remove, code)][StateIndex()]);
}

// The screen is swapped when the wanted mode differs from what the screen shows, not from the
// ScreenReverse setting: at the first reset of start-up ScreenReverse may already hold 1 from
// the setup file while ScreenInit drew an unreversed screen. After that first reset the two
// agree, since only this operation changes either.
void SetScreenReverse(uint8_t on)
{
    const bool wanted = on != 0;
    if (wanted != Screen.ShownReversed) {
        RewriteEveryAttribute(SwapColours);
        Screen.NormalAttribute = ReverseOf(Screen.NormalAttribute);
        Screen.CurrentAttribute = ReverseOf(Screen.CurrentAttribute);
        Screen.ShownReversed = wanted;
    }
    SetupRecord.ScreenReverse = on;
}

void RecolourScreen()
{
    SplitAttribute(Screen.BaseAttribute);
    const uint8_t oldColours = Screen.AttrColours;
    Screen.BaseAttribute =
        static_cast<uint8_t>(SetupRecord.ForegroundColor + 16 * SetupRecord.BackgroundColor);
    Screen.ReverseAttribute = ReverseOf(Screen.BaseAttribute);
    // On a reversed screen the terminal's own attributes are the reverse of the new pair, as the
    // cells become below: new text and erased cells then match the rest of the screen, and
    // leaving the reversed mode later gives the new colours back, not their reverse.
    Screen.NormalAttribute = Screen.ShownReversed ? Screen.ReverseAttribute : Screen.BaseAttribute;
    Screen.CurrentAttribute = Screen.NormalAttribute;
    // Cells in the old base colours take the new base colours, every other cell the new reverse
    // colours; each keeps its own bold, blink and underline flags.
    RewriteEveryAttribute([oldColours] {
        Screen.AttrColours =
            Screen.AttrColours == oldColours ? Screen.BaseAttribute : Screen.ReverseAttribute;
    });
}
