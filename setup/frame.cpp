// The setup screen frame: DrawSetupFrame, the item lines, FormatNumber, the shared key loop and
// the error tone. Positions are 0-based screen rows and columns.
#include "setup/frame.h"
#include "base/base.h"

#include <algorithm>

#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "screen/screen.h"

SetupScreensState Screens;

namespace {

constexpr uint8_t InBaseAttribute = 0;     // WriteStringAt selector: item lines, footer
constexpr uint8_t InReverseAttribute = 1;  // WriteStringAt selector: title row

constexpr uint16_t TitleRow = 0;
constexpr uint16_t FooterRow = 24;
constexpr uint16_t TitleRowBlanks = 80;
constexpr std::string_view TitleTail = "  Setup Mode,   Use the function keys to toggle settings";
constexpr std::string_view FooterHead = "ESC) or F10)   Exit ";
constexpr std::string_view FooterTail = " Setup";

constexpr std::array<KeyCode, 7> ItemKeys = {KeyF1, KeyF2, KeyF3, KeyF4, KeyF5, KeyF6, KeyF7};

constexpr uint16_t ErrorToneHz = 324;
constexpr uint16_t ErrorToneMilliseconds = 400;

constexpr std::size_t LongestText = 255;

}  // namespace

void DrawSetupFrame(std::string_view title)
{
    SaveScreen();
    EraseTerminal();
    WriteStringAt(TitleRow, 0, InReverseAttribute, std::string(TitleRowBlanks, ' '));
    std::string titleText(title);
    titleText += TitleTail;
    WriteStringAt(TitleRow, 0, InReverseAttribute, titleText);
    std::string footer(FooterHead);
    footer += title;
    footer += FooterTail;
    WriteStringAt(FooterRow, ItemColumn, InBaseAttribute, footer);
    Screens.CoveredLength.fill(0);
}

void DrawItemLine(uint16_t row, std::string_view text)
{
    std::string line(text);
    uint16_t& covered = Screens.CoveredLength[row];
    if (line.size() < covered) line.resize(covered, ' ');
    covered = static_cast<uint16_t>(line.size());
    WriteStringAt(row, ItemColumn, InBaseAttribute, line);
}

std::string FormatNumber(uint32_t value, uint16_t fieldWidth, uint16_t minimumLength)
{
    std::string digits = std::to_string(value);
    std::string text;
    if (digits.size() < fieldWidth) text.assign(fieldWidth - digits.size(), ' ');
    text += digits;
    if (text.size() < minimumLength) text.resize(minimumLength, ' ');
    if (text.size() > LongestText) text.resize(LongestText);
    return text;
}

int16_t NextItemKey(int16_t itemCount)
{
    const auto items = std::min<std::size_t>(static_cast<std::size_t>(itemCount), ItemKeys.size());
    for (;;) {
        KeyCode key = ReadKeyCode();
        if (key == KeyEsc || key == KeyF10) return 0;
        for (std::size_t i = 0; i < items; ++i) {
            if (key == ItemKeys[i]) return static_cast<int16_t>(i + 1);
        }
    }
}

void SoundErrorTone()
{
    SoundTone(ErrorToneHz, ErrorToneMilliseconds);
}

void ReloadSetupScreens()
{
    Screens = {};
}
