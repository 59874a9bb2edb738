// The translation of a PC key into the bytes a VT100 keyboard sends: Backspace, PF1-PF4 on
// F1-F4, the cursor keys with the host's cursor-key prefix, the numeric keypad as the VT100
// auxiliary keypad in numeric or application mode, and every other key as its character.
// Keys are compared as whole KeyCodes, so a key with Shift, Ctrl or Alt is another key.
#include <array>

#include "base/base.h"
#include "keyboard/keyboard.h"
#include "serial/serial.h"

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr uint8_t BS = 0x08;
constexpr uint8_t DEL = 0x7F;

// The keyboard's state, as the program's load leaves it; ReloadTranslation puts a fresh one back.
struct KeyboardState {
    // The character between ESC and the final letter of a cursor key and of an
    // application-keypad key: "[" from start-up, "O" while the host has set cursor-key
    // application mode. Not a setting: never saved, and a terminal reset leaves it.
    uint8_t CursorKeyPrefix = '[';
};
KeyboardState Keyboard;

// The PC keypad with NumLock on, position for position the VT100 auxiliary keypad: the PC "*"
// is the VT100 minus, "-" the comma, "+" ENTER. In this order the keys are compared.
struct KeypadKey {
    KeyCode Code;
    uint8_t Numeric;      // sent alone in numeric mode
    uint8_t Application;  // sent after ESC and CursorKeyPrefix in application mode
};
constexpr std::array<KeypadKey, 14> KeypadTable = {{
    {KeyPad7, '7', 'w'},
    {KeyPad8, '8', 'x'},
    {KeyPad9, '9', 'y'},
    {KeyPadStar, '-', 'm'},  // the VT100 minus
    {KeyPad4, '4', 't'},
    {KeyPad5, '5', 'u'},
    {KeyPad6, '6', 'v'},
    {KeyPadMinus, ',', 'l'},  // the VT100 comma
    {KeyPad1, '1', 'q'},
    {KeyPad2, '2', 'r'},
    {KeyPad3, '3', 's'},
    {KeyPad0, '0', 'p'},
    {KeyPadPeriod, '.', 'n'},
    {KeyPadPlus, 0x0D, 'M'},  // the VT100 ENTER: CR alone whatever NewLineMode holds
}};

const KeypadKey* FindKeypadKey(KeyCode key)
{
    for (const KeypadKey& k : KeypadTable) {
        if (k.Code == key) return &k;
    }
    return nullptr;
}

void SendEscape(uint8_t final)
{
    SendByte(ESC);
    SendByte(final);
}

void SendCursorSequence(uint8_t final)
{
    SendByte(ESC);
    SendByte(Keyboard.CursorKeyPrefix);
    SendByte(final);
}

// Only the Backspace key itself comes here; Ctrl+H and Ctrl+Backspace send their characters.
void SendBackspace()
{
    SendByte(SetupRecord.BackspaceCode != 0 ? BS : DEL);
}

bool NumericKeypadKey(KeyCode key)
{
    const KeypadKey* k = FindKeypadKey(key);
    if (k == nullptr) return false;
    SendByte(k->Numeric);
    return true;
}

bool ApplicationKeypadKey(KeyCode key)
{
    const KeypadKey* k = FindKeypadKey(key);
    if (k == nullptr) return false;
    SendCursorSequence(k->Application);
    return true;
}

}  // namespace

// The rules in order; the first that matches sends its bytes: Backspace, the PF keys, the cursor
// keys, then the keypad as its mode says, then the key's character.
void TranslateKey(KeyCode key)
{
    switch (key) {
        case KeyBackspace: SendBackspace(); return;      // BS or DEL, as set up
        case KeyF1: SendEscape('P'); return;             // PF1
        case KeyF2: SendEscape('Q'); return;             // PF2
        case KeyF3: SendEscape('R'); return;             // PF3
        case KeyF4: SendEscape('S'); return;             // PF4
        case KeyUp: SendCursorSequence('A'); return;     // cursor up
        case KeyDown: SendCursorSequence('B'); return;   // cursor down
        case KeyRight: SendCursorSequence('C'); return;  // cursor right
        case KeyLeft: SendCursorSequence('D'); return;   // cursor left
        default: break;
    }
    const bool application = SetupRecord.KeypadApplication != 0;
    if (!application && NumericKeypadKey(key)) return;
    if (application && ApplicationKeypadKey(key)) return;
    // Any other key sends its character, also when that is 00h; a key with scan code 0 is a
    // character entered with Alt and the keypad digits, which is not sent.
    if ((key >> 8) != 0) SendByte(static_cast<uint8_t>(key & 0xFF));
}

void SetKeypadApplication(uint8_t on)
{
    SetupRecord.KeypadApplication = on;
}

void SetCursorKeyMode(uint8_t on)
{
    Keyboard.CursorKeyPrefix = on != 0 ? 'O' : '[';
}

void ReloadTranslation()
{
    Keyboard = {};
}
