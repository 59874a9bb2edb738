// Placeholders until this folder's operations are built; each goes when its real one exists.
#include "keyboard/keyboard.h"

KeyCode ReadKeyCode() { return KeyF10; }
int16_t PollKeyboard() { return 0; }
int16_t HandleKey() { return -1; }
void TranslateKey(KeyCode) {}
void SetKeypadApplication(uint8_t) {}
void SetCursorKeyMode(uint8_t) {}
void KeyboardDefaults() {}
