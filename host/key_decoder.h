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

// ---- Keys by what they type, for a script's keyboard (key_decoder.cpp) -------------------------

struct KeyModifiers {
    bool Shift = false;
    bool Alt = false;
    bool Ctrl = false;
};
// The BIOS key that types `character` with the modifiers held, 0 when there is none: printable
// ASCII, CR (Enter), TAB, BS (Backspace), ESC; a control character alone as Ctrl and its letter;
// without modifiers, a character whose glyph code page 437 has above 7Fh as that byte with scan
// code 0, as Alt and the keypad digits enter it.
uint16_t CharacterKeyCode(char32_t character, KeyModifiers m);
uint16_t FunctionKeyCode(int n, KeyModifiers m);  // F1..F10
// A cursor or editing key (its plain code, such as 4800h for Up) with the modifiers held.
uint16_t EditingKeyCode(uint16_t plainKey, KeyModifiers m);
// The numeric keypad's key that the terminal's application keypad sends as ESC O `final`.
uint16_t KeypadKeyCode(uint8_t final);
