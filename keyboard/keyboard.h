// The keyboard as other folders see it: key reading with the click, the setup and end keys,
// and the translation of every other key into the bytes a VT100 keyboard sends.
#pragma once

#include <cstdint>

// A key as the BIOS delivers it: scan code in the high byte, character code in the low byte.
using KeyCode = uint16_t;

constexpr KeyCode KeyEsc = 0x011B;
constexpr KeyCode KeyF1 = 0x3B00;
constexpr KeyCode KeyF2 = 0x3C00;
constexpr KeyCode KeyF3 = 0x3D00;
constexpr KeyCode KeyF4 = 0x3E00;
constexpr KeyCode KeyF5 = 0x3F00;
constexpr KeyCode KeyF6 = 0x4000;
constexpr KeyCode KeyF7 = 0x4100;
constexpr KeyCode KeyF8 = 0x4200;
constexpr KeyCode KeyF9 = 0x4300;
constexpr KeyCode KeyF10 = 0x4400;

KeyCode ReadKeyCode();
int16_t PollKeyboard();  // 1 when a key other than F5-F9 waits; F5-F9 run their setup screen
int16_t HandleKey();     // -1 for F10, else translates and sends the key and returns 0
void TranslateKey(KeyCode key);
void SetKeypadApplication(uint8_t on);
void SetCursorKeyMode(uint8_t on);
void KeyboardDefaults();

// The load-time values of this folder's state, put back by ProgramReload (control/reload.cpp),
// the loader's step before the program starts again in the same process.
void ReloadTranslation();
