// KeyCodeOf: the tests' typing table, characters as the US-layout keys that type them.
#include <stdexcept>

#include "tests/support/headless.h"

namespace {

// The US-layout scan code of a printable ASCII character (shifted or not).
uint8_t ScanCodeOf(char c)
{
    static const char* const Rows[] = {
        // scan code of the first character, then the keys in order, unshifted and shifted
        "\x02"
        "1234567890-=",
        "\x02"
        "!@#$%^&*()_+",
        "\x10"
        "qwertyuiop[]",
        "\x10"
        "QWERTYUIOP{}",
        "\x1E"
        "asdfghjkl;'`",
        "\x1E"
        "ASDFGHJKL:\"~",
        "\x2C"
        "zxcvbnm,./",
        "\x2C"
        "ZXCVBNM<>?",
    };
    for (const char* row : Rows) {
        for (const char* key = row + 1; *key; ++key) {
            if (*key == c) return static_cast<uint8_t>(row[0] + (key - row - 1));
        }
    }
    switch (c) {
        case ' ': return 0x39;
        case '\\':
        case '|': return 0x2B;
        default: return 0;
    }
}

}  // namespace

uint16_t KeyCodeOf(char c)
{
    auto byte = static_cast<uint8_t>(c);
    switch (byte) {
        case 0x0D: return 0x1C0D;  // Enter
        case 0x0A: return 0x1C0A;  // Ctrl+Enter
        case 0x1B: return 0x011B;  // Esc
        case 0x08: return 0x0E08;  // Backspace
        case 0x09: return 0x0F09;  // Tab
        case 0x7F: return 0x0E7F;  // Ctrl+Backspace
        default: break;
    }
    if (byte >= 0x01 && byte <= 0x1A) {  // Ctrl+letter
        return static_cast<uint16_t>(ScanCodeOf(static_cast<char>('a' + byte - 1)) << 8 | byte);
    }
    uint8_t scan = ScanCodeOf(c);
    if (scan == 0) throw std::invalid_argument("headless machine: no key types this character");
    return static_cast<uint16_t>(scan << 8 | byte);
}
