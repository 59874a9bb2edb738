// The escape-sequence interpreter: FeedByte hands each received byte to the routine of the
// current state (Interpreter.CharHandler), which acts on it and chooses the state for the next
// byte. Each state routine is its table, one case per row in the table's order. A byte that a state
// does not expect ends the sequence without effect and is lost with it.
//
// Coordinates: the cursor operations called here take 1-based columns and terminal rows 1-24.
#include "emulation/interpreter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "base/base.h"
#include "emulation/emulation.h"
#include "files/files.h"
#include "keyboard/keyboard.h"
#include "screen/screen.h"

InterpreterState Interpreter;

namespace {

void EscapeState(uint8_t b);
void CsiState(uint8_t b);
void CsiNonDigit(uint8_t b);
void DecPrivateState(uint8_t b);
void G0DesignateState(uint8_t b);
void G1DesignateState(uint8_t b);
void HashState(uint8_t b);

// ESC [: all ten parameters 0, the first one being accumulated.
void StartControlSequence()
{
    Interpreter.Params.fill(0);
    Interpreter.ParamIndex = 0;
    Interpreter.CharHandler = CsiState;
}

bool IsDigit(uint8_t b)
{
    return b >= '0' && b <= '9';
}

// A parameter's value with one more digit; it wraps modulo 65536. The state routines and a run's
// control sequences both take their digits through it.
uint16_t WithDigit(uint16_t value, uint8_t digit)
{
    return static_cast<uint16_t>(value * 10 + (digit - '0'));
}

// One more digit of the current parameter.
void AccumulateDigit(uint8_t digit)
{
    Interpreter.Params[Interpreter.ParamIndex] =
        WithDigit(Interpreter.Params[Interpreter.ParamIndex], digit);
}

// A separator opens the next parameter and the sequence stays in its state; the one that would
// open an eleventh parameter abandons it, and the bytes after it are ground-state bytes.
CharHandlerRoutine Separator(CharHandlerRoutine state)
{
    ++Interpreter.ParamIndex;
    return Interpreter.ParamIndex < ParamCount ? state : GroundState;
}

// ? opens a DEC private sequence only as the first byte after ESC [; anywhere else it abandons.
CharHandlerRoutine PrivateIntroducer()
{
    return Interpreter.PreviousByte == '[' ? DecPrivateState : GroundState;
}

uint16_t OneWhenZero(uint16_t p)
{
    return p == 0 ? 1 : p;
}

constexpr uint16_t LargestMove = 32767;  // the largest count a signed 16-bit delta holds

// CUU, CUD, CUF, CUB: a move by n = P1, or 1 when P1 is 0, in the given direction. The cursor
// operations take signed 16-bit deltas, in which a count above 32767 would turn into a move the
// other way (65535 up would be one row down). Such a count is larger than any screen, so the
// move is ignored, as every move that would leave the screen is (never clamped). The parameter
// itself still wraps modulo 65536: 65537 moves by one.
void MoveCursor(int16_t columnDirection, int16_t rowDirection)
{
    const uint16_t n = OneWhenZero(Interpreter.Params[0]);
    if (n > LargestMove) return;
    CursorBy(static_cast<int16_t>(columnDirection * n), static_cast<int16_t>(rowDirection * n));
}

void LineFeed()
{
    Index();
    if (SetupRecord.NewLineMode != 0) CursorTo(1, 0);
}

void NextLine()
{
    CursorTo(1, 0);
    Index();
}

// CUP and HVP: row P1, column P2, each 1 when 0.
void CursorPosition()
{
    CursorTo(static_cast<int16_t>(OneWhenZero(Interpreter.Params[1])),
             static_cast<int16_t>(OneWhenZero(Interpreter.Params[0])));
}

void EraseInDisplay()
{
    switch (Interpreter.Params[0]) {
        case 0: EraseBelow(); break;
        case 1: EraseAbove(); break;
        case 2: EraseTerminal(); break;
        default: break;
    }
}

void EraseWholeLine()
{
    EraseLineLeft();
    EraseLineRight();
}

void EraseInLine()
{
    switch (Interpreter.Params[0]) {
        case 0: EraseLineRight(); break;
        case 1: EraseLineLeft(); break;
        case 2: EraseWholeLine(); break;
        default: break;
    }
}

void TabulationClear()
{
    switch (Interpreter.Params[0]) {
        case 0: ClearTabStop(); break;
        case 3: ClearAllTabStops(); break;
        default: break;
    }
}

// The parameters in order: a first 0, 1, 4, 5 or 7 starts afresh from normal, a later one adds
// its code, 22, 24, 25 and 27 take one code away wherever they stand; the rest are ignored.
void SelectGraphicRendition()
{
    for (uint8_t i = 0; i <= Interpreter.ParamIndex; ++i) {
        if (Interpreter.Params[i] >= RenditionParameters) continue;
        const RenditionParameter p = RenditionByParameter[Interpreter.Params[i]];
        if (p.What == RenditionParameter::Removes) {
            RemoveRendition(p.Code);
        } else if (p.What == RenditionParameter::Sets) {
            if (i == 0) {
                SetRendition(p.Code);
            } else {
                AddRendition(p.Code);
            }
        }
    }
}

void SetAnsiModes(uint8_t on)
{
    for (uint8_t i = 0; i <= Interpreter.ParamIndex; ++i) SetAnsiMode(Interpreter.Params[i], on);
}

void SetDecModes(uint8_t on)
{
    for (uint8_t i = 0; i <= Interpreter.ParamIndex; ++i) SetDecMode(Interpreter.Params[i], on);
}

}  // namespace

void GroundState(uint8_t b)
{
    if (b >= 0x20) return PutChar(b);  // 20h-FFh: DEL and 80h-9Fh are written as characters
    switch (b) {
        case BEL: Bell(); break;                                 // BEL
        case BS: CursorBy(-1, 0); break;                         // BS
        case HT: TabForward(); break;                            // HT
        case LF: LineFeed(); break;                              // LF
        case VT: Index(); break;                                 // VT, never a return
        case FF: Index(); break;                                 // FF, never a return
        case CR: CursorTo(1, 0); break;                          // CR
        case SO: InvokeCharset(1); break;                        // SO, G1 in use
        case SI: InvokeCharset(0); break;                        // SI, G0 in use
        case ESC: Interpreter.CharHandler = EscapeState; break;  // ESC
        default: break;  // NUL, ENQ, DC1, DC3, CAN, SUB and the other controls: ignored
    }
}

namespace {

void EscapeState(uint8_t b)
{
    Interpreter.CharHandler = GroundState;
    switch (b) {
        case '[': StartControlSequence(); break;                      // CSI
        case '(': Interpreter.CharHandler = G0DesignateState; break;  // SCS G0
        case ')': Interpreter.CharHandler = G1DesignateState; break;  // SCS G1
        case '#': Interpreter.CharHandler = HashState; break;         // DECDHL, DECALN, ...
        case 'D': Index(); break;                                     // IND
        case 'E': NextLine(); break;                                  // NEL
        case 'M': ReverseIndex(); break;                              // RI
        case 'H': SetTabStop(); break;                                // HTS
        case '7': SaveCursor(); break;                                // DECSC
        case '8': RestoreCursor(); break;                             // DECRC
        case '=': SetKeypadApplication(1); break;                     // DECKPAM
        case '>': SetKeypadApplication(0); break;                     // DECKPNM
        case 'c': TerminalReset(); break;                             // RIS
        case 'Z': SendDeviceAttributes(); break;                      // DECID
        default: break;  // no effect: ESC, the controls, P ] ^ _ and \ among them
    }
}

// Every byte of a control sequence's state but a digit: it ends the sequence, or opens the next
// parameter or the private sequence.
[[gnu::always_inline]] inline void CsiNonDigit(uint8_t b)
{
    Interpreter.CharHandler = GroundState;
    switch (b) {
        case ';': Interpreter.CharHandler = Separator(CsiState); break;  // parameter separator
        case '?': Interpreter.CharHandler = PrivateIntroducer(); break;  // DEC private mode
        case 'A': MoveCursor(0, -1); break;                              // CUU
        case 'B': MoveCursor(0, 1); break;                               // CUD
        case 'C': MoveCursor(1, 0); break;                               // CUF
        case 'D': MoveCursor(-1, 0); break;                              // CUB
        case 'H':                                                        // CUP
        case 'f': CursorPosition(); break;                               // HVP
        case 'J': EraseInDisplay(); break;                               // ED
        case 'K': EraseInLine(); break;                                  // EL
        case 'm': SelectGraphicRendition(); break;                       // SGR
        case 'h': SetAnsiModes(1); break;                                // SM
        case 'l': SetAnsiModes(0); break;                                // RM
        case 'r': SetRegion(Interpreter.Params[0], Interpreter.Params[1]); break;  // DECSTBM
        case 'g': TabulationClear(); break;                                        // TBC
        case 'c': SendDeviceAttributes(); break;  // DA, whatever the parameters
        default: break;                           // abandoned
    }
}

void CsiState(uint8_t b)
{
    if (IsDigit(b)) return AccumulateDigit(b);  // 0-9: parameter digit, the state stays
    CsiNonDigit(b);
}

void DecPrivateState(uint8_t b)
{
    if (IsDigit(b)) return AccumulateDigit(b);  // 0-9: parameter digit, the state stays
    Interpreter.CharHandler = GroundState;
    switch (b) {
        case ';':
            Interpreter.CharHandler = Separator(DecPrivateState);
            break;                        // parameter separator
        case 'h': SetDecModes(1); break;  // DECSET
        case 'l': SetDecModes(0); break;  // DECRST
        default: break;                   // abandoned
    }
}

// Every byte is the final, controls included; the screen ignores finals other than B, A and 0.
void G0DesignateState(uint8_t b)
{
    DesignateCharset(0, b);
    Interpreter.CharHandler = GroundState;
}

void G1DesignateState(uint8_t b)
{
    DesignateCharset(1, b);
    Interpreter.CharHandler = GroundState;
}

// ESC # and any byte (3, 4, 5, 6 and 8 among them): consumed without effect.
void HashState(uint8_t)
{
    Interpreter.CharHandler = GroundState;
}

}  // namespace

void FeedByte(uint8_t b)
{
    Interpreter.CharHandler(b);
    if (SetupRecord.Logging != 0) [[unlikely]]
        LogChar(b);  // every byte, after it was acted upon
    Interpreter.PreviousByte = b;
}

namespace {

// Digits and separators of a control sequence's parameters, as its state routine takes them one
// by one: at most max, up to the first other byte, or up to and with a separator that abandons
// the sequence.
uint16_t ParameterRun(const uint8_t* bytes, uint16_t max)
{
    const CharHandlerRoutine state = Interpreter.CharHandler;
    uint16_t length = 0;
    while (length < max && Interpreter.CharHandler == state) {
        const uint8_t b = bytes[length];
        if (IsDigit(b)) {
            AccumulateDigit(b);
        } else if (b == ';') {
            Interpreter.CharHandler = Separator(state);
        } else {
            break;
        }
        ++length;
    }
    return length;
}

// The finals of a control sequence and the controls of the ground state whose operation is the
// screen's alone: the cursor, erasing, renditions, modes, the region, tab stops. Only a speed
// matter: the passes of such a step are taken after it acted, with the next step's, while every
// other final and control (DA, BEL and any added later) has its passes taken before it acts, and
// whatever it does with the machine ends the run. Should one listed here use the machine, the
// run's checks (MORDAK_RUN_CHECKS) stop the tests with the run's bytes.
constexpr std::array<bool, 128> ScreenAloneFinals = [] {
    std::array<bool, 128> finals{};
    for (uint8_t b : std::string_view("ABCDHfJKmhlrg")) finals[b] = true;
    return finals;
}();
constexpr std::array<bool, 0x20> ScreenAloneControls = [] {
    std::array<bool, 0x20> controls{};
    for (uint8_t b : {BS, HT, LF, VT, FF, CR}) controls[b] = true;
    return controls;
}();

// ESC [ in the ground state and what follows it, as GroundState, EscapeState and CsiState take
// the bytes one by one: the parameters by their steps (WithDigit, Separator), then a final from
// @ to ~, which alone acts. The step ends there, or before the first other byte (the sequence is
// then still open), or with a separator that abandons the sequence; nothing when the bytes are not
// ESC [.
[[gnu::always_inline]] inline RunStep ControlSequence(const uint8_t* bytes, uint16_t max)
{
    if (max < 2 || bytes[0] != ESC || bytes[1] != '[') return {RunStep::Byte, 0};
    StartControlSequence();
    uint16_t length = 2;
    uint16_t value = 0;  // the parameter being accumulated, kept in Params at each separator
    for (; length < max; ++length) {
        const uint8_t b = bytes[length];
        if (IsDigit(b)) {
            value = WithDigit(value, b);
            continue;
        }
        if (b != ';') break;
        Interpreter.Params[Interpreter.ParamIndex] = value;
        value = 0;
        Interpreter.CharHandler = Separator(CsiState);
        if (Interpreter.CharHandler == GroundState) return {RunStep::Interpreted, ++length};
    }
    Interpreter.Params[Interpreter.ParamIndex] = value;
    if (length == max) return {RunStep::Interpreted, length};
    const uint8_t final = bytes[length];
    if (final < '@' || final > '~') return {RunStep::Interpreted, length};
    const auto kind = ScreenAloneFinals[final] ? RunStep::ScreenFinal : RunStep::Final;
    return {kind, static_cast<uint16_t>(length + 1)};
}

// The bytes of the ground state taken more than one at a time: a printable run as far as the
// screen takes it as a run of cells, a control sequence as far as ControlSequence takes it, ESC (
// and ESC ) with the byte after them (every byte is a final there); SO and SI without the state
// routine.
[[gnu::always_inline]] inline RunStep GroundStep(const uint8_t* bytes, uint16_t max)
{
    const uint8_t b = bytes[0];
    if (b >= 0x20) {
        const uint16_t room = std::min(max, PutRunRoom());
        if (room == 0) return {RunStep::Byte, 1};
        return {RunStep::Printable, PrintableRun(bytes, room)};
    }
    if (b == ESC) {
        const RunStep sequence = ControlSequence(bytes, max);
        if (sequence.Length != 0) return sequence;
        if (max >= 3 && (bytes[1] == '(' || bytes[1] == ')')) return {RunStep::Designation, 3};
        return {RunStep::Byte, 1};
    }
    if (b == SO || b == SI) return {RunStep::ShiftInOut, 1};
    return {ScreenAloneControls[b] ? RunStep::ScreenControl : RunStep::Byte, 1};
}

[[gnu::always_inline]] inline RunStep Recognise(const uint8_t* bytes, uint16_t max)
{
    if (SetupRecord.Logging != 0) [[unlikely]] {
        max = std::min(max, LogRoom());
        if (max == 0) return {RunStep::Byte, 1};
    }
    if (Interpreter.CharHandler == GroundState) return GroundStep(bytes, max);
    const uint8_t b = bytes[0];
    if ((Interpreter.CharHandler == CsiState || Interpreter.CharHandler == DecPrivateState) &&
        (IsDigit(b) || b == ';'))
        return {RunStep::Interpreted, ParameterRun(bytes, max)};
    return {RunStep::Byte, 1};
}

[[gnu::always_inline]] inline void Act(const uint8_t* bytes, RunStep step)
{
    const uint8_t last = bytes[step.Length - 1];
    switch (step.What) {
        case RunStep::Byte: return FeedByte(last);  // logged and remembered there
        case RunStep::Printable: PutRun(bytes, step.Length); break;
        case RunStep::ScreenFinal:
        case RunStep::Final: CsiNonDigit(last); break;
        case RunStep::Designation: DesignateCharset(bytes[1] == '(' ? 0 : 1, last); break;
        case RunStep::ScreenControl: GroundState(last); break;
        case RunStep::ShiftInOut: InvokeCharset(last == SO ? 1 : 0); break;
        case RunStep::Interpreted: break;
    }
    if (SetupRecord.Logging != 0) [[unlikely]]
        LogBytes(bytes, step.Length);  // after they were acted upon, as FeedByte logs each
    Interpreter.PreviousByte = last;
}

}  // namespace

RunStep RecogniseStep(const uint8_t* bytes, uint16_t max)
{
    return Recognise(bytes, max);
}

void ActOnStep(const uint8_t* bytes, RunStep step)
{
    Act(bytes, step);
}

uint16_t ScreenSteps(const uint8_t* bytes, uint16_t max, RunStep& next)
{
    uint16_t taken = 0;
    while (taken < max) {
        taken = static_cast<uint16_t>(taken + GroundRun(bytes + taken, max - taken));
        if (taken == max) break;
        const RunStep step = Recognise(bytes + taken, static_cast<uint16_t>(max - taken));
        if (!step.ScreenAlone()) {
            next = step;
            return taken;
        }
        Act(bytes + taken, step);
        taken = static_cast<uint16_t>(taken + step.Length);
    }
    next = {RunStep::Byte, 0};
    return taken;
}

// Nobody looks at the screen inside a run: it is held for the run (HoldScreen).
void FeedRun(const uint8_t* bytes, uint16_t count)
{
    HoldScreen();
    for (uint16_t taken = 0; taken < count;) {
        RunStep next;
        taken = static_cast<uint16_t>(taken + ScreenSteps(bytes + taken, count - taken, next));
        if (next.Length == 0) break;
        ActOnStep(bytes + taken, next);
        taken = static_cast<uint16_t>(taken + next.Length);
    }
    ReleaseScreen();
}

void ReloadInterpreter()
{
    Interpreter = {};
}
