// Keys, key sequences and the initial setup file shared by the setup screen and setup file tests.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "headless/setup_image.h"
#include "keyboard/keyboard.h"
#include "platform/pc_hardware.h"
#include "tests/support/headless.h"

constexpr KeyCode KeyCtrlLeftBracket = 0x1A1B;  // character 27 with another scan code than Esc
constexpr KeyCode KeyShiftF1 = 0x5400;
constexpr KeyCode KeyLetterA = 0x1E61;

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

// The setup file of the record's initial values, the one a start without a file saves at once;
// a damaged or changed file is this one with some bytes replaced (WithBytes).
inline std::string DefaultSetupFile()
{
    return SetupFileImage(SetupRecordFields{});
}
