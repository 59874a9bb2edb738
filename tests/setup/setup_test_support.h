// Keys, key sequences and setup file images shared by the setup screen and setup file tests.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/keyboard.h"
#include "tests/support/headless.h"

constexpr KeyCode KeyCtrlLeftBracket = 0x1A1B;  // character 27 with another scan code than Esc
constexpr KeyCode KeyShiftF1 = 0x5400;
constexpr KeyCode KeyBackspace = 0x0E08;
constexpr KeyCode KeyLetterA = 0x1E61;

constexpr uint16_t KeyClickHz = 250;
constexpr uint16_t ErrorToneHz = 324;
constexpr uint64_t ErrorToneMicros = 400000;

// Each case of a table is a test of its own, so that each runs on a fresh machine and program
// (one machine per test process). Its name is made of the case's description, words joined
// and capitalised.
struct NameFromDescription {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        std::string name;
        bool wordStart = true;
        for (char c : std::string_view(info.param.Name)) {
            if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
                wordStart = true;
                continue;
            }
            name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            wordStart = false;
        }
        return name;
    }
};

// Presses the keys one at a time, letting the program take each before the next.
inline void PressKeys(Headless& machine, const std::vector<KeyCode>& keys)
{
    for (KeyCode key : keys) {
        machine.Press(key);
        machine.RunUntilIdle();
    }
}

inline std::vector<KeyCode> Times(size_t count, KeyCode key)
{
    return std::vector<KeyCode>(count, key);
}

// The setup file that a start without one saves at once: COM1, 2400, "NONE" with a zero fifth
// character byte, 8 data bits, 1 stop bit, light grey on black, every flag off but the
// cursor's, 80 columns.
inline std::string DefaultSetupFile()
{
    return std::string(
        "\x01\x60\x09\x04NONE\x00\x08\x01\x07\x00\x00\x00\x00\x00\x00\x01\x00\x00"
        "\x50\x00\x00\x00\x00",
        26);
}

// Byte offsets of the fields in the file.
constexpr size_t ComPortAt = 0;
constexpr size_t BaudRateAt = 1;
constexpr size_t ParityAt = 3;
constexpr size_t DataBitsAt = 9;
constexpr size_t ForegroundAt = 11;
constexpr size_t BackgroundAt = 12;
constexpr size_t SnowCheckAt = 13;
constexpr size_t OriginModeAt = 14;
constexpr size_t AutoWrapAt = 16;
constexpr size_t ScreenReverseAt = 19;
constexpr size_t LoggingAt = 20;

inline std::string WithBytes(std::string file, size_t at, std::string_view bytes)
{
    file.replace(at, bytes.size(), bytes);
    return file;
}

inline HeadlessOptions WithSetupFile(const std::string& contents)
{
    HeadlessOptions options;
    options.Files["MORDAK.SET"] = contents;
    return options;
}
