// The user's terminal's bytes as the KeyCodes a PC BIOS (INT 16h AH=00h, US layout) delivers:
// scan code in the high byte, character in the low byte. The terminal sends characters, control
// characters and the xterm/vt220 sequences of its function, cursor, editing and keypad keys (the
// keypad in application mode), with Shift, Alt and Ctrl as the ";2" ... ";8" modifier parameter.
// Alt on its own comes as ESC before the key, which no terminal tells apart from Esc typed just
// before the key: ESC and a byte that starts no key sequence are the Esc key and that byte's
// key, so a fast typist's (or a paste's) Esc is never lost. A lone ESC is the Esc key after a
// short pause.
#include <array>
#include <initializer_list>
#include <string>

#include "host/key_decoder.h"
#include "platform/cp437.h"
#include "platform/pc_hardware.h"

namespace {

// ---- The keys themselves ------------------------------------------------------------------------

constexpr uint16_t KeyCtrlBackspace = 0x0E7F;
constexpr uint16_t KeyCtrlH = 0x2308;
constexpr uint16_t KeyShiftTab = 0x0F00;
constexpr uint16_t KeyCtrlReturn = 0x1C0A;
constexpr uint16_t KeyNone = 0;  // a sequence that is no PC key

// The US layout: the scan code of the key that types each character 20h..7Eh (Shift or not).
constexpr std::array<uint8_t, 95> PrintableScanCodes = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

// The code page 437 byte whose glyph is `codePoint`, or -1 (a blank is 20h, never 00h).
int Cp437FromUnicode(char32_t codePoint)
{
    for (int byte = 1; byte < 256; ++byte) {
        if (Cp437Unicode[byte] == codePoint) return byte;
    }
    return -1;
}

uint8_t ScanCodeOf(uint8_t character)
{
    return PrintableScanCodes[character - 0x20];
}

bool IsLetter(uint8_t c)
{
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// Modifiers as the terminal reports them: parameter 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8).
struct Modifiers {
    bool Shift = false;
    bool Alt = false;
    bool Ctrl = false;
};

Modifiers ModifiersFrom(int parameter)
{
    Modifiers m;
    if (parameter < 2) return m;
    int bits = parameter - 1;
    m.Shift = (bits & 1) != 0;
    m.Alt = (bits & 2) != 0 || (bits & 8) != 0;
    m.Ctrl = (bits & 4) != 0;
    return m;
}

// Alt+key: the BIOS gives the scan code with character 00h; the digit row and - = have codes
// of their own (Alt+1 7800h ... Alt+0 8100h, Alt+- 8200h, Alt+= 8300h).
uint16_t AltKey(uint8_t character)
{
    if (character >= '1' && character <= '9')
        return static_cast<uint16_t>((0x78 + character - '1') << 8);
    if (character == '0') return 0x8100;
    if (character == '-') return 0x8200;
    if (character == '=') return 0x8300;
    if (character == ' ') return 0x3920;  // Alt+Space: the BIOS gives the space itself
    if (character >= 0x20 && character < 0x7F)
        return static_cast<uint16_t>(ScanCodeOf(character) << 8);
    return KeyNone;
}

// Ctrl+key for the keys that have a control character: letters 01h–1Ah with the letter's scan
// code, Ctrl+[ \ ] 1Bh–1Dh, Ctrl+6 1Eh, Ctrl+- 1Fh, Ctrl+2 0300h.
uint16_t CtrlKey(uint8_t character)
{
    if (IsLetter(character))
        return static_cast<uint16_t>(ScanCodeOf(character) << 8 | (character & 0x1F));
    switch (character) {
        case '[': return 0x1A1B;
        case '\\': return 0x2B1C;
        case ']': return 0x1B1D;
        case '6':
        case '^': return 0x071E;
        case '-':
        case '_': return 0x0C1F;
        case '2':
        case '@':
        case ' ': return 0x0300;
        default: return KeyNone;
    }
}

// A character key with the modifiers held, Alt first, then Ctrl, then Shift, as the BIOS checks.
uint16_t CharacterKey(uint32_t character, Modifiers m)
{
    switch (character) {
        case 0x1B: return m.Alt ? 0x0100 : KeyEsc;
        case 0x0D: return m.Alt ? 0x1C00 : m.Ctrl ? KeyCtrlReturn : KeyReturn;
        case 0x09: return m.Alt ? 0xA500 : m.Ctrl ? 0x9400 : m.Shift ? KeyShiftTab : KeyTab;
        case 0x7F:
        case 0x08: return m.Alt ? 0x0E00 : m.Ctrl ? KeyCtrlBackspace : KeyBackspace;
        default: break;
    }
    if (character < 0x20 || character >= 0x7F) return KeyNone;
    uint8_t c = static_cast<uint8_t>(character);
    if (m.Alt) return AltKey(c);
    if (m.Ctrl) return CtrlKey(c);
    if (m.Shift && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 0x20);
    return static_cast<uint16_t>(ScanCodeOf(c) << 8 | c);
}

// F1..F10 (n = 1..10): 3B00h.., Shift 5400h.., Ctrl 5E00h.., Alt 6800h... F11 and F12 as the
// enhanced keyboard has them (8500h, 8600h; Shift 8700h, Ctrl 8900h, Alt 8B00h): the PC's BIOS
// has neither, so they never reach it, but one of them may be the host key.
uint16_t FunctionKey(int n, Modifiers m)
{
    if (n == 11 || n == 12) {
        int base = m.Alt ? 0x8B : m.Ctrl ? 0x89 : m.Shift ? 0x87 : 0x85;
        return static_cast<uint16_t>((base + n - 11) << 8);
    }
    if (n < 1 || n > 10) return KeyNone;
    int base = m.Alt ? 0x68 : m.Ctrl ? 0x5E : m.Shift ? 0x54 : 0x3B;
    return static_cast<uint16_t>((base + n - 1) << 8);
}

// Cursor and editing keys; Ctrl gives the BIOS's own codes where it has them (Ctrl+Left 7300h,
// Ctrl+Right 7400h, Ctrl+End 7500h, Ctrl+PgDn 7600h, Ctrl+Home 7700h, Ctrl+PgUp 8400h); the other
// combinations give the plain key.
uint16_t EditingKey(uint16_t key, Modifiers m)
{
    if (!m.Ctrl || m.Alt) return key;
    switch (key) {
        case KeyLeft: return 0x7300;
        case KeyRight: return 0x7400;
        case KeyEnd: return 0x7500;
        case KeyPgDn: return 0x7600;
        case KeyHome: return 0x7700;
        case KeyPgUp: return 0x8400;
        default: return key;
    }
}

// The keypad in application mode (ESC O and one letter), as the PC keypad with NumLock on.
// ESC O l is the VT keypad's comma, which a PC keyboard's terminal sends for its + key.
uint16_t KeypadKey(uint8_t final)
{
    switch (final) {
        case 'p': return KeyPad0;
        case 'q': return KeyPad1;
        case 'r': return KeyPad2;
        case 's': return KeyPad3;
        case 't': return KeyPad4;
        case 'u': return KeyPad5;
        case 'v': return KeyPad6;
        case 'w': return KeyPad7;
        case 'x': return KeyPad8;
        case 'y': return KeyPad9;
        case 'n': return KeyPadPeriod;
        case 'j': return KeyPadStar;
        case 'm': return KeyPadMinus;
        case 'k': return KeyPadPlus;
        case 'l': return KeyPadPlus;  // , (the + key on a PC keyboard)
        case 'o': return 0x352F;      // /
        case 'M': return KeyReturn;   // Enter, as INT 16h AH=00h delivers it
        case 'X': return 0x0D3D;      // =
        default: return KeyNone;
    }
}

// ---- Recognising the sequences --------------------------------------------------------------

enum class DecodeState : uint8_t {
    Ground,
    Escape,    // ESC seen
    Csi,       // ESC [ and parameters
    Ss3,       // ESC O and an optional modifier digit
    LinuxKey,  // ESC [ [: the console's F1..F5 letter follows
    Utf8,      // continuation bytes of a character
};

DecodeState State = DecodeState::Ground;
std::string Parameters;  // of the CSI or SS3 sequence
char32_t Utf8Character = 0;
int Utf8Remaining = 0;
uint8_t BackspaceByte = 0x7F;

void Emit(uint16_t key, std::vector<uint16_t>& keys)
{
    if (key != KeyNone) keys.push_back(key);
}

// The numbers of a parameter string "a;b;c" (missing ones 0).
std::array<int, 3> ParameterValues()
{
    std::array<int, 3> values{};
    size_t index = 0;
    for (char c : Parameters) {
        if (c == ';') {
            if (++index == values.size()) break;
        } else if (c >= '0' && c <= '9' && values[index] < 10000) {
            values[index] = values[index] * 10 + (c - '0');
        }
    }
    return values;
}

// ESC [ params final.
uint16_t CsiKey(uint8_t final)
{
    auto p = ParameterValues();
    Modifiers m = ModifiersFrom(p[1]);
    if (!Parameters.empty() && (Parameters[0] < '0' || Parameters[0] > '9') && Parameters[0] != ';')
        return KeyNone;  // private sequences (?, <, >): reports and mouse, no key
    switch (final) {
        case 'A': return EditingKey(KeyUp, m);     // cursor up
        case 'B': return EditingKey(KeyDown, m);   // cursor down
        case 'C': return EditingKey(KeyRight, m);  // cursor right
        case 'D': return EditingKey(KeyLeft, m);   // cursor left
        case 'H': return EditingKey(KeyHome, m);   // Home
        case 'F': return EditingKey(KeyEnd, m);    // End
        case 'P': return FunctionKey(1, m);        // F1 with a modifier: ESC [ 1 ; m P
        case 'Q': return FunctionKey(2, m);
        case 'R': return FunctionKey(3, m);
        case 'S': return FunctionKey(4, m);
        case 'Z': return KeyShiftTab;                                   // back tab
        case 'u': return CharacterKey(static_cast<uint32_t>(p[0]), m);  // ESC [ code ; m u
        case '~': break;
        default: return KeyNone;
    }
    switch (p[0]) {
        case 1:
        case 7: return EditingKey(KeyHome, m);
        case 2: return EditingKey(KeyIns, m);
        case 3: return EditingKey(KeyDel, m);
        case 4:
        case 8: return EditingKey(KeyEnd, m);
        case 5: return EditingKey(KeyPgUp, m);
        case 6: return EditingKey(KeyPgDn, m);
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return FunctionKey(p[0] - 10, m);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return FunctionKey(p[0] - 11, m);
        case 23:
        case 24: return FunctionKey(p[0] - 12, m);  // F11, F12
        case 27:
            return CharacterKey(static_cast<uint32_t>(p[2]),
                                ModifiersFrom(p[1]));  // ESC [ 27 ; m ; code ~
        default: return KeyNone;
    }
}

// ESC O [modifier] final.
uint16_t Ss3Key(uint8_t final)
{
    Modifiers m = ModifiersFrom(ParameterValues()[0]);
    switch (final) {
        case 'P': return FunctionKey(1, m);
        case 'Q': return FunctionKey(2, m);
        case 'R': return FunctionKey(3, m);
        case 'S': return FunctionKey(4, m);
        case 'A': return EditingKey(KeyUp, m);
        case 'B': return EditingKey(KeyDown, m);
        case 'C': return EditingKey(KeyRight, m);
        case 'D': return EditingKey(KeyLeft, m);
        case 'H': return EditingKey(KeyHome, m);
        case 'F': return EditingKey(KeyEnd, m);
        default: return KeypadKey(final);
    }
}

// One byte with nothing pending: a character or control character typed alone.
uint16_t PlainKey(uint8_t b)
{
    if (b == BackspaceByte) return KeyBackspace;
    switch (b) {
        case 0x00: return 0x0300;    // Ctrl+2 (Ctrl+@, Ctrl+Space)
        case 0x08: return KeyCtrlH;  // the terminal's Backspace is 7Fh: this is Ctrl+H
        case 0x09: return KeyTab;
        case 0x0D: return KeyReturn;
        case 0x1C: return 0x2B1C;            // Ctrl+backslash
        case 0x1D: return 0x1B1D;            // Ctrl+]
        case 0x1E: return 0x071E;            // Ctrl+6
        case 0x1F: return 0x0C1F;            // Ctrl+-
        case 0x7F: return KeyCtrlBackspace;  // the terminal's Backspace is 08h
        default: break;
    }
    if (b < 0x20) return static_cast<uint16_t>(ScanCodeOf(static_cast<uint8_t>(b | 0x60)) << 8 | b);
    return CharacterKey(b, {});
}

void StartUtf8(uint8_t b)
{
    if (b >= 0xC2 && b <= 0xDF) {
        Utf8Character = b & 0x1F;
        Utf8Remaining = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        Utf8Character = b & 0x0F;
        Utf8Remaining = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
        Utf8Character = b & 0x07;
        Utf8Remaining = 3;
    } else {
        return;  // not a lead byte: dropped
    }
    State = DecodeState::Utf8;
}

void GroundByte(uint8_t b, std::vector<uint16_t>& keys)
{
    if (b == 0x1B) {
        State = DecodeState::Escape;
    } else if (b >= 0x80) {
        StartUtf8(b);
    } else {
        Emit(PlainKey(b), keys);
    }
}

// ESC and the bytes after it that turned out to start no key: the Esc key, then each as typed.
void EscapeThen(std::initializer_list<uint8_t> typed, std::vector<uint16_t>& keys)
{
    Emit(KeyEsc, keys);
    for (uint8_t b : typed) GroundByte(b, keys);
}

// The byte after ESC `introducer` (CSI's [ or SS3's O) and its parameters that is no parameter
// byte. A final byte is the key KeyOf makes of the sequence; any other byte breaks it off. A
// sequence without parameters that is no key was typed: Esc, the introducer and the byte. One
// with parameters that names no key is dropped, and a byte that broke it off is taken as typed.
template <uint16_t KeyOf(uint8_t)>
void EndSequence(uint8_t introducer, uint8_t b, std::vector<uint16_t>& keys)
{
    State = DecodeState::Ground;
    bool isFinal = b >= 0x40 && b <= 0x7E;
    uint16_t key = isFinal ? KeyOf(b) : KeyNone;
    if (key == KeyNone && Parameters.empty())
        EscapeThen({introducer, b}, keys);
    else if (isFinal)
        Emit(key, keys);  // nothing for a sequence that names no key
    else
        GroundByte(b, keys);
}

void DecodeByte(uint8_t b, std::vector<uint16_t>& keys)
{
    switch (State) {
        case DecodeState::Ground: GroundByte(b, keys); break;
        case DecodeState::Escape:
            State = DecodeState::Ground;
            Parameters.clear();
            if (b == '[') {
                State = DecodeState::Csi;  // CSI
            } else if (b == 'O') {
                State = DecodeState::Ss3;  // SS3
            } else {
                EscapeThen({b}, keys);  // a second ESC waits for what follows it in turn
            }
            break;
        case DecodeState::Csi:
            if (b >= 0x20 && b <= 0x3F) {
                if (Parameters.size() < 32) Parameters.push_back(static_cast<char>(b));
            } else if (b == '[' && Parameters.empty()) {
                State = DecodeState::LinuxKey;
            } else {
                EndSequence<CsiKey>('[', b, keys);
            }
            break;
        case DecodeState::Ss3:
            if (b >= '0' && b <= '9') {
                if (Parameters.size() < 4) Parameters.push_back(static_cast<char>(b));
            } else {
                EndSequence<Ss3Key>('O', b, keys);
            }
            break;
        case DecodeState::LinuxKey:
            State = DecodeState::Ground;
            if (b >= 'A' && b <= 'E')
                Emit(FunctionKey(b - 'A' + 1, {}), keys);  // ESC [ [ A..E: F1..F5
            break;
        case DecodeState::Utf8:
            if ((b & 0xC0) != 0x80) {
                State = DecodeState::Ground;  // broken character dropped
                GroundByte(b, keys);
                break;
            }
            Utf8Character = Utf8Character << 6 | (b & 0x3F);
            if (--Utf8Remaining == 0) {
                State = DecodeState::Ground;
                // A character the US keyboard has no key for is what Alt and the keypad digits
                // enter on a PC: its code page 437 byte with scan code 0.
                int byte = Cp437FromUnicode(Utf8Character);
                if (byte >= 0x80) keys.push_back(static_cast<uint16_t>(byte));
            }
            break;
    }
}

}  // namespace

void ResetKeyDecoder(uint8_t backspaceByte)
{
    State = DecodeState::Ground;
    Parameters.clear();
    Utf8Remaining = 0;
    BackspaceByte = backspaceByte == 0x08 ? 0x08 : 0x7F;
}

void DecodeKeyBytes(const uint8_t* bytes, size_t count, std::vector<uint16_t>& keys)
{
    for (size_t i = 0; i < count; ++i) DecodeByte(bytes[i], keys);
}

void DecodeKeyPause(std::vector<uint16_t>& keys)
{
    DecodeState was = State;
    bool bare = Parameters.empty();
    State = DecodeState::Ground;
    Parameters.clear();
    switch (was) {
        case DecodeState::Escape: Emit(KeyEsc, keys); break;  // a lone Esc
        case DecodeState::Csi:
            if (bare) EscapeThen({'['}, keys);  // ESC [ alone: Esc, then [
            break;
        case DecodeState::Ss3:
            if (bare) EscapeThen({'O'}, keys);  // ESC O alone: Esc, then O
            break;
        default: break;
    }
}

bool KeyDecoderPending()
{
    return State != DecodeState::Ground;
}

uint16_t CharacterKeyCode(char32_t character, KeyModifiers m)
{
    const Modifiers held{m.Shift, m.Alt, m.Ctrl};
    const bool plain = !m.Shift && !m.Alt && !m.Ctrl;
    if (plain && character < 0x20 && character != 0x1B && character != 0x0D && character != 0x09 &&
        character != 0x08)
        return PlainKey(static_cast<uint8_t>(character));
    if (character >= 0x80) {
        const int byte = plain ? Cp437FromUnicode(character) : -1;
        return byte > 0x7F ? static_cast<uint16_t>(byte) : KeyNone;
    }
    return CharacterKey(character, held);
}

uint16_t FunctionKeyCode(int n, KeyModifiers m)
{
    return FunctionKey(n, {m.Shift, m.Alt, m.Ctrl});
}

uint16_t EditingKeyCode(uint16_t plainKey, KeyModifiers m)
{
    return EditingKey(plainKey, {m.Shift, m.Alt, m.Ctrl});
}

uint16_t KeypadKeyCode(uint8_t final)
{
    return KeypadKey(final);
}
