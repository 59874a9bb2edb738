// A powered-on virtual PC with the screen started on the test's own thread, for the tests that
// call the screen's operations directly (attributes, video memory, start-up), where a direct
// call shows a fault better than bytes on the line would. The program itself is not started.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>

#include "base/base.h"
#include "platform/machine.h"
#include "screen/screen.h"
#include "screen/screen_internal.h"
#include "tests/support/machine_records.h"

struct ScreenStart {
    AdapterKind Adapter = AdapterKind::Vga;
    uint8_t VideoMode = 3;
    uint8_t ScreenAttribute = 0x07;  // every cell of the screen the prompt left
    // When set, the settings come from a setup file with these colours and SnowCheck.
    bool Loaded = false;
    uint8_t Foreground = 7;
    uint8_t Background = 0;
    uint8_t SnowCheck = 0;
};

// Powers the machine on and runs ScreenInit, then brings the screen into the state a terminal
// reset leaves (normal rendition, default tabs, width 80, cursor home).
inline void StartScreen(const ScreenStart& start = {})
{
    MachineConfig config;
    config.Adapter = start.Adapter;
    config.VideoMode = start.Adapter == AdapterKind::Mda ? 7 : start.VideoMode;
    config.ScreenAttribute = start.ScreenAttribute;
    PowerOn(config, Recording());
    Startup.SetupLoaded = start.Loaded;
    if (start.Loaded) {
        SetupRecord.ForegroundColor = start.Foreground;
        SetupRecord.BackgroundColor = start.Background;
        SetupRecord.SnowCheck = start.SnowCheck;
    }
    ScreenInit();
    SetRendition(RenditionNormal);
    SetDefaultTabs();
    SetScreenWidth(80);
}

// The cell as the monitor shows it: 0-based screen row and column.
inline uint8_t ShownChar(int row, int column)
{
    return DisplayMemory()[(row * InspectDisplay().Columns + column) * 2];
}
inline uint8_t ShownAttr(int row, int column)
{
    return DisplayMemory()[(row * InspectDisplay().Columns + column) * 2 + 1];
}

// The characters of screen row `row`, columns `first` to `last` (1-based), as shown.
inline std::string ShownText(int row, int first, int last)
{
    std::string text;
    for (int c = first; c <= last; ++c) text += static_cast<char>(ShownChar(row, c - 1));
    return text;
}

// Writes one cell with the given attribute at a 0-based screen position.
inline void PutCellWith(uint8_t attribute, uint8_t character, int row, int column)
{
    const uint8_t kept = Screen.CurrentAttribute;
    Screen.CurrentAttribute = attribute;
    PutCell(character, static_cast<uint16_t>(row), static_cast<uint16_t>(column));
    Screen.CurrentAttribute = kept;
}

// A case's description as a test name: its words run together, each capitalised, letters and
// digits only ("a one-row region" becomes "AOneRowRegion").
inline std::string CaseName(const std::string& description)
{
    std::string name;
    bool capital = true;
    for (const char ch : description) {
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            name += capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
            capital = false;
        } else {
            capital = true;
        }
    }
    return name;
}
