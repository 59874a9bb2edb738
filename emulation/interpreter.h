// Inside emulation/ only: the interpreter state that the terminal reset puts back.
#pragma once

#include <cstdint>

extern uint8_t PreviousByte;  // the byte FeedByte received before the current one
void GroundState(uint8_t b);
