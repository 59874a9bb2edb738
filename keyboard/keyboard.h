// The keyboard as other folders see it: key reading with the click, the setup and end keys,
// and the translation of every other key into the bytes a VT100 keyboard sends.
#pragma once

#include <cstdint>

#include "platform/pc_hardware.h"  // KeyCode and the setup and end keys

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
