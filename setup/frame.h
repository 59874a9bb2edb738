// What the five setup screens share, inside setup/: the frame (saved terminal screen, title row,
// footer), the item lines, the number texts and the key loop. Positions are 0-based screen rows
// and columns; row 0 is the status line's row, row 24 the footer's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr uint16_t ItemColumn = 2;  // every item line and the footer start here

// The setup screens' state in one struct, as the program's load leaves it: ReloadSetupScreens
// puts a fresh one back.
struct SetupScreensState {
    // How many cells each row's item line has covered in this visit. A line is redrawn over its
    // old text without erasing; where a value from a damaged setup file left a longer text than
    // the new one, the new text is followed by blanks up to that length so no stale character
    // stays. Values the system stores itself never make a line shorter than a text it replaces
    // (apart from trailing blanks, which look the same either way), so for them this adds nothing.
    std::array<uint16_t, 25> CoveredLength{};
    // Communications: positions of the current values in BaudRates, ParityNames and
    // DataBitsValues, set on entry.
    int16_t BaudIndex = 0;
    int16_t ParityIndex = 0;
    int16_t DataBitsIndex = 0;
    // Emulation: the background chosen there; ScreenReverse itself changes only through
    // SetScreenReverse on leaving, which compares the two to decide whether to recolour.
    uint8_t ReverseChoice = 0;
    // File: what F1 and F2 did during this visit.
    uint8_t SaveDone = 0;     // the setup file was written by F1
    bool SaveFailed = false;  // the last F1 could not write the setup file
    bool LogFailed = false;   // the last F2 could not open the log
};
extern SetupScreensState Screens;

// Saves the terminal screen, erases the terminal area, draws the title row and the footer.
void DrawSetupFrame(std::string_view title);

// The item line of a screen's row, written whole in BaseAttribute.
void DrawItemLine(uint16_t row, std::string_view text);

// The decimal digits of value, right-aligned in fieldWidth characters, then blanks up to
// minimumLength characters; never cut, at most 255 characters.
std::string FormatNumber(uint32_t value, uint16_t fieldWidth, uint16_t minimumLength);

// The name of a setting in its name table. A value past the table's end (only a damaged setup
// file brings one) is shown as its number, padded with blanks to the table's name length, so no
// text from outside the table is shown and a redraw still covers the whole value.
template <std::size_t N>
std::string NameOf(const std::array<std::string_view, N>& table, uint8_t value)
{
    if (value < N) return std::string(table[value]);
    return FormatNumber(value, 1, static_cast<uint16_t>(table[0].size()));
}

// 0 becomes 1, any other value 0: how the screens toggle a flag byte.
inline uint8_t Inverted(uint8_t flag)
{
    return flag == 0 ? 1 : 0;
}

// The key loop: waits for the next key the screen acts on and returns its item number, 1 for F1
// up to itemCount, or 0 for Esc and F10, which leave the screen. Every other key is ignored.
int16_t NextItemKey(int16_t itemCount);

// The error tone, 324 Hz for 400 ms.
void SoundErrorTone();
