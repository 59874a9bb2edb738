// The user's terminal's key bytes as BIOS KeyCodes, as the event pump, the tests and the fuzz
// target see the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// ---- The user's terminal's bytes as BIOS KeyCodes (key_decoder.cpp) ----------------------------

// How long a lone ESC waits for a following byte before it is the Esc key.
constexpr uint64_t EscapePauseMicros = 50'000;

// Starts decoding afresh; `backspaceByte` is what the terminal's Backspace key sends (7Fh or 08h),
// the other of the two then being Ctrl+H (2308h) or Ctrl+Backspace (0E7Fh).
void ResetKeyDecoder(uint8_t backspaceByte = 0x7F);
// Decodes bytes from the terminal, appending complete keys to `keys`.
void DecodeKeyBytes(const uint8_t* bytes, size_t count, std::vector<uint16_t>& keys);
// The terminal sent nothing for EscapePauseMicros: a pending ESC is the Esc key (ESC [ and
// ESC O are Esc, then [ or O); any other unfinished sequence is dropped.
void DecodeKeyPause(std::vector<uint16_t>& keys);
// An unfinished sequence waits for more bytes or the pause.
bool KeyDecoderPending();
