// Inside emulation/ only: the interpreter state that the terminal reset puts back, and the one
// way a reply goes to the host.
#pragma once

#include <cstdint>

extern uint8_t PreviousByte;  // the byte FeedByte received before the current one
void GroundState(uint8_t b);
// Bytes to the host, a held screen shown first (emulation/modes.cpp).
void SendReply(const uint8_t* bytes, uint16_t count);
