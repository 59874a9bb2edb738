// Terminal emulation as other folders see it: the byte-at-a-time interpreter, the ANSI and DEC
// modes, the terminal reset, the identification reply and the bell.
#pragma once

#include <cstdint>

using CharHandlerRoutine = void (*)(uint8_t);
extern CharHandlerRoutine CharHandler;  // the interpreter state: the routine for the next byte

void FeedByte(uint8_t b);
// The interpreter's own loop over received bytes, as FeedByte for each in order: printable runs
// in the ground state as runs of cells, ESC [ in one step and a control sequence's parameter
// digits and separators in one loop, every other byte as FeedByte takes it. Stops before a byte
// whose action uses the machine beyond the screen (the bell, an identification request) and before
// the one whose logging would write the log buffer out. Returns how many bytes it took.
uint16_t FeedRun(const uint8_t* bytes, uint16_t count);
void SetAnsiMode(uint16_t mode, uint8_t on);
void SetDecMode(uint16_t mode, uint8_t on);
void TerminalReset();
void SendDeviceAttributes();
void Bell();

// The load-time values of this folder's state, put back by ProgramReload (control/reload.cpp),
// the loader's step before the program starts again in the same process.
void ReloadInterpreter();
