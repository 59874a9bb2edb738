// The PC's keys as a script names them, and the keys that type a text, through the same tables
// as the user's terminal's keys (host/key_decoder.h). A name is one key, after any of Shift+,
// Ctrl+ and Alt+ (in any order and case): F1..F10, Up, Down, Left, Right, Home, End, PgUp, PgDn,
// Ins, Del, Enter, Esc, Backspace, Tab, Space, KP0..KP9, KP., KP+, KP-, KP*, KP/, KPEnter, or a
// single character.
#include <array>
#include <cctype>
#include <string>

#include "host/key_decoder.h"
#include "host/session/script.h"
#include "platform/pc_hardware.h"

namespace {

struct NamedKey {
    std::string_view Name;  // lower case
    uint16_t Plain;         // an editing key's plain code, or a character (below 100h)
    bool Editing;
};

constexpr std::array<NamedKey, 22> NamedKeys = {{
    {"up", KeyUp, true},         {"down", KeyDown, true},   {"left", KeyLeft, true},
    {"right", KeyRight, true},   {"home", KeyHome, true},   {"end", KeyEnd, true},
    {"pgup", KeyPgUp, true},     {"pageup", KeyPgUp, true}, {"pgdn", KeyPgDn, true},
    {"pagedown", KeyPgDn, true}, {"ins", KeyIns, true},     {"insert", KeyIns, true},
    {"del", KeyDel, true},       {"delete", KeyDel, true},  {"enter", 0x0D, false},
    {"return", 0x0D, false},     {"esc", 0x1B, false},      {"escape", 0x1B, false},
    {"backspace", 0x08, false},  {"tab", 0x09, false},      {"space", 0x20, false},
    {"spacebar", 0x20, false},
}};

// The keypad's keys by what follows "kp", as the application keypad's final letters.
constexpr std::array<std::pair<std::string_view, uint8_t>, 16> KeypadKeys = {{
    {"0", 'p'},
    {"1", 'q'},
    {"2", 'r'},
    {"3", 's'},
    {"4", 't'},
    {"5", 'u'},
    {"6", 'v'},
    {"7", 'w'},
    {"8", 'x'},
    {"9", 'y'},
    {".", 'n'},
    {"*", 'j'},
    {"-", 'm'},
    {"+", 'k'},
    {"/", 'o'},
    {"enter", 'M'},
}};

std::string Lower(std::string_view text)
{
    std::string out;
    for (char c : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool TakePrefix(std::string& name, std::string_view prefix)
{
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    name.erase(0, prefix.size());
    return true;
}

}  // namespace

uint16_t KeyCodeByName(std::string_view given)
{
    if (given.size() == 1) return CharacterKeyCode(static_cast<uint8_t>(given[0]), {});
    std::string name = Lower(given);
    KeyModifiers m;
    std::string_view original = given;
    for (;;) {
        if (TakePrefix(name, "shift+")) {
            m.Shift = true;
        } else if (TakePrefix(name, "ctrl+")) {
            m.Ctrl = true;
        } else if (TakePrefix(name, "alt+")) {
            m.Alt = true;
        } else {
            break;
        }
    }
    // A single character keeps its case: Ctrl+c and Shift+a are what they say.
    if (name.size() == 1) {
        const char c = original[original.size() - 1];
        return CharacterKeyCode(static_cast<uint8_t>(c), m);
    }
    if (name.size() >= 2 && name[0] == 'f' && std::isdigit(static_cast<unsigned char>(name[1]))) {
        const std::string digits = name.substr(1);
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 2)
            return 0;
        // F11 and F12 are no keys of the PC's BIOS (the decoder gives them for the host key).
        const int n = std::stoi(digits);
        return n <= 10 ? FunctionKeyCode(n, m) : 0;
    }
    if (name.rfind("kp", 0) == 0) {
        if (m.Shift || m.Ctrl || m.Alt) return 0;
        for (const auto& [key, final] : KeypadKeys) {
            if (name.substr(2) == key) return KeypadKeyCode(final);
        }
        return 0;
    }
    for (const NamedKey& key : NamedKeys) {
        if (key.Name != name) continue;
        return key.Editing ? EditingKeyCode(key.Plain, m) : CharacterKeyCode(key.Plain, m);
    }
    return 0;
}

bool KeysForText(std::string_view text, std::vector<uint16_t>& keys, std::string& untypable)
{
    for (size_t i = 0; i < text.size();) {
        // One UTF-8 character; a byte that starts none stands for itself.
        const auto lead = static_cast<uint8_t>(text[i]);
        size_t length = lead < 0x80    ? 1
                        : lead >= 0xF0 ? 4
                        : lead >= 0xE0 ? 3
                        : lead >= 0xC0 ? 2
                                       : 1;
        if (i + length > text.size()) length = 1;
        char32_t character = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
            character = (character << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
        uint16_t key = 0;
        if (character == '\r' || character == '\n') {
            key = KeyReturn;
            // CR LF is one Enter.
            if (character == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++length;
        } else {
            key = CharacterKeyCode(character, {});
        }
        if (key == 0) {
            untypable = std::string(text.substr(i, length));
            return false;
        }
        keys.push_back(key);
        i += length;
    }
    return true;
}
