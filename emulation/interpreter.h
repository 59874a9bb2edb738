// Inside emulation/ only: the one way a reply goes to the host.
#pragma once

#include <cstdint>

// Bytes to the host, a held screen shown first (emulation/modes.cpp).
void SendReply(const uint8_t* bytes, uint16_t count);
