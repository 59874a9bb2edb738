// Terminal emulation as other folders see it: the byte-at-a-time interpreter, the ANSI and DEC
// modes, the terminal reset, the identification reply and the bell.
#pragma once

#include <array>
#include <cstdint>

using CharHandlerRoutine = void (*)(uint8_t);
void GroundState(uint8_t b);  // the state between sequences: characters and controls

constexpr uint8_t ParamCount = 10;  // a control sequence's parameters beyond these are lost

// The interpreter's state, as the program's load leaves it: ReloadInterpreter puts a fresh one
// back.
struct InterpreterState {
    // The interpreter state: the routine for the next byte. TerminalReset sets it again before
    // any byte.
    CharHandlerRoutine CharHandler = GroundState;
    uint8_t PreviousByte = 0;  // the byte FeedByte received before the current one
    // A control sequence's parameters. They survive a terminal reset: only the next ESC [
    // clears them.
    std::array<uint16_t, ParamCount> Params{};
    // The parameter being accumulated, also the separators seen so far. A word, not a byte: a
    // byte may alias every other member, so each parameter stored would have it read again.
    uint32_t ParamIndex = 0;
};
extern InterpreterState Interpreter;

void FeedByte(uint8_t b);
// A run of received bytes is interpreted a step at a time: each step is recognised first (how
// many bytes it takes, and which of them acts), then the main loop takes those bytes' passes
// (and those of the steps of the screen's alone before it), then the step acts. Only a step's
// last byte acts, but for a printable run, each byte of which is a cell store the screen takes as
// one run of cells; so whatever a step does with the machine (the bell, a reply, a log write)
// happens after all its passes, as in ordinary passes.
struct RunStep {
    enum Kind : uint8_t {
        Byte,           // one byte through its state routine, as FeedByte takes it
        Final,          // ESC [, the parameters and a final that may use the machine
        Printable,      // characters in the ground state, written as one run of cells
        ScreenFinal,    // ESC [, the parameters and a final whose operation is the screen's
        ScreenControl,  // a control of the ground state whose operation is the screen's
        Designation,    // ESC ( or ESC ) and the byte that designates
        ShiftInOut,     // SO or SI in the ground state
        Interpreted,    // bytes that only change the interpreter's state (an open sequence)
    } What = Byte;
    uint16_t Length = 0;  // at least 1, but for the end of the bytes
    // A step of the screen's alone never uses the machine: its passes may follow its action.
    bool ScreenAlone() const { return What >= Printable; }
};
// The next step of the bytes (at most max, at least 1), and what it takes to get there in the
// interpreter's own state: a control sequence's parameters are gathered here, its final acts in
// ActOnStep. With logging on no step takes the byte that has the log buffer written but as its
// last.
RunStep RecogniseStep(const uint8_t* bytes, uint16_t max);
// The step's action, its log and PreviousByte, as FeedByte leaves them for each of its bytes.
void ActOnStep(const uint8_t* bytes, RunStep step);
// The steps of the screen's alone from the first byte on, recognised and acted upon (at most
// max bytes): how many bytes they took, and in `next` the step after them, recognised but not
// acted upon (Length 0 at the end of the bytes).
uint16_t ScreenSteps(const uint8_t* bytes, uint16_t max, RunStep& next);
// The interpreter's own loop over received bytes, as FeedByte for each in order, with the screen
// held: the steps without the passes.
void FeedRun(const uint8_t* bytes, uint16_t count);
void SetAnsiMode(uint16_t mode, uint8_t on);
void SetDecMode(uint16_t mode, uint8_t on);
void TerminalReset();
void SendDeviceAttributes();
void Bell();

// The load-time values of this folder's state, put back by ProgramReload (control/reload.cpp),
// the loader's step before the program starts again in the same process.
void ReloadInterpreter();
