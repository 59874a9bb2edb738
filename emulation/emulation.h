// Terminal emulation as other folders see it: the byte-at-a-time interpreter, the ANSI and DEC
// modes, the terminal reset, the identification reply and the bell.
#pragma once

#include <cstdint>

using CharHandlerRoutine = void (*)(uint8_t);
extern CharHandlerRoutine CharHandler;  // the interpreter state: the routine for the next byte

void FeedByte(uint8_t b);
void SetAnsiMode(uint16_t mode, uint8_t on);
void SetDecMode(uint16_t mode, uint8_t on);
void TerminalReset();
void SendDeviceAttributes();
void Bell();
