// The program's base, which every folder uses: the settings record, its name tables and its
// Parity text, the start-up flag, the mode the display had at start-up, the speaker's tone, and
// the fatal exit with its messages.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/pc_hardware.h"

// A string of at most five characters with its length byte, as the record stores Parity.
struct ShortString5 {
    uint8_t Length = 0;
    std::array<char, 5> Chars{};
};

// The one settings record. Field order is the setup file's; widths are the file's widths.
struct SetupRecordFields {
    uint8_t ComPort = 1;
    uint16_t BaudRate = 2400;
    ShortString5 Parity{4, {'N', 'O', 'N', 'E', 0}};
    uint8_t DataBits = 8;
    uint8_t StopBits = 1;
    uint8_t ForegroundColor = 7;
    uint8_t BackgroundColor = 0;
    uint8_t SnowCheck = 0;
    uint8_t OriginMode = 0;
    uint8_t InsertMode = 0;
    uint8_t AutoWrap = 0;
    uint8_t NewLineMode = 0;
    uint8_t CursorVisible = 1;
    uint8_t ScreenReverse = 0;
    uint8_t Logging = 0;
    uint16_t ScreenWidth = 80;
    uint8_t BackspaceCode = 0;
    uint8_t KeyClick = 0;
    uint8_t KeypadApplication = 0;
};

extern SetupRecordFields SetupRecord;

// The Parity text as the record holds it. A length byte above 5 (only a damaged setup file
// brings one) is taken as the field's five characters; the byte itself is left as read, so it
// goes back to the file unchanged.
std::string_view ParityText();

// The speeds the Communications screen steps through: those the UART has a divisor for.
constexpr std::array<uint16_t, UartSpeeds.size()> BaudRates = [] {
    std::array<uint16_t, UartSpeeds.size()> speeds{};
    for (size_t i = 0; i < speeds.size(); ++i) speeds[i] = UartSpeeds[i].Speed;
    return speeds;
}();
constexpr std::array<std::string_view, 3> ParityNames = {"NONE", "EVEN", "ODD "};
constexpr std::array<uint8_t, 4> DataBitsValues = {5, 6, 7, 8};

constexpr std::array<std::string_view, 16> ColourNames = {
    "BLACK       ", "BLUE        ", "GREEN       ", "CYAN        ", "RED         ", "MAGENTA     ",
    "BROWN       ", "LIGHTGRAY   ", "DARKGRAY    ", "LIGHTBLUE   ", "LIGHTGREEN  ", "LIGHTCYAN   ",
    "LIGHTRED    ", "LIGHTMAGENTA", "YELLOW      ", "WHITE       "};
constexpr std::array<std::string_view, 2> OnOffNames = {"OFF", "ON "};
constexpr std::array<std::string_view, 2> BackspaceNames = {"DELETE   ", "BACKSPACE"};
constexpr std::array<std::string_view, 2> KeypadNames = {"NUMERIC    ", "APPLICATION"};
constexpr std::array<std::string_view, 2> OriginNames = {"ABSOLUTE", "RELATIVE"};
constexpr std::array<std::string_view, 2> InsertNames = {"REPLACE", "INSERT "};
constexpr std::array<std::string_view, 2> CursorNames = {"HIDDEN ", "VISIBLE"};
constexpr std::array<std::string_view, 2> ScreenNames = {"NORMAL  ", "REVERSED"};
constexpr std::array<std::string_view, 2> SaveStatusNames = {"       ", " *DONE*"};

// What this run's start found, as the program's load leaves it: ReloadSettings puts a fresh one
// back (and a fresh SetupRecord).
struct StartupState {
    // Set by the first complete read or write of the setup file in a run; never cleared.
    bool SetupLoaded = false;
    // The display's mode as ScreenInit found it (0 until it has run): the screen's text
    // segment, and the mode that the fatal exit and leaving the Video screen set again.
    uint8_t VideoMode = 0;
};
extern StartupState Startup;

// Ends the program with one message line (at most 255 characters) and exit code 1.
[[noreturn]] void FatalExit(std::string_view message);

// A tone of the PC speaker, waited out: the bell, the key click and the setup screens' error.
void SoundTone(uint16_t frequencyHz, uint16_t milliseconds);

// The ten messages of the fatal exit, the only texts it is ever given.
constexpr std::string_view FatalCouldNotOpenComPort = "could not open com port";
constexpr std::string_view FatalCouldNotCloseComPort = "could not close com port";
constexpr std::string_view FatalNoMemoryForSaveBuffer =
    "No memory available for video screen save buffer";
constexpr std::string_view FatalSetupFileRead = "IO error reading setup file";
constexpr std::string_view FatalSetupFileReadClose = "File close error on reading setup file";
constexpr std::string_view FatalSetupFileWrite = "IO error writing setup file";
constexpr std::string_view FatalSetupFileWriteClose = "File close error writing setup file";
constexpr std::string_view FatalLogFileOpen = "IO error opening log file for output";
constexpr std::string_view FatalLogFileWrite = "IO error writing to log file";
constexpr std::string_view FatalLogFileClose = "IO error closing log file";

// The load-time values of this folder's state, put back by ProgramReload (control/reload.cpp),
// the loader's step before the program starts again in the same process.
void ReloadSettings();
