// The Communications screen (F5): COM port, line speed, parity, data bits and stop bits, one
// item line each at column 2 of screen rows 5 to 13. The port is closed and opened again with
// the new parameters on leaving, when any item key was pressed.
#include <algorithm>
#include <string>
#include <string_view>

#include "base/base.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "setup/frame.h"
#include "setup/setup.h"

namespace {

constexpr int16_t ItemCount = 5;
constexpr uint16_t FirstItemRow = 5;

void DrawCommunicationsLine(int16_t item)
{
    std::string line;
    switch (item) {
        case 1: line = " F1)  COM port  = " + FormatNumber(SetupRecord.ComPort, 1, 1); break;
        case 2: line = " F2)  Baud rate = " + FormatNumber(SetupRecord.BaudRate, 1, 5); break;
        case 3: line = " F3)  Parity    = " + std::string(ParityText()); break;
        case 4: line = " F4)  Data bits = " + FormatNumber(SetupRecord.DataBits, 1, 1); break;
        case 5: line = " F5)  Stop bits = " + FormatNumber(SetupRecord.StopBits, 1, 1); break;
        default: return;
    }
    DrawItemLine(FirstItemRow + 2 * (item - 1), line);
}

// Each search runs from the last position down and never compares position 0, so a value that
// is in no table gives position 0.
void FindTablePositions()
{
    Screens.BaudIndex = BaudRates.size() - 1;
    while (Screens.BaudIndex > 0 && BaudRates[Screens.BaudIndex] != SetupRecord.BaudRate)
        --Screens.BaudIndex;
    Screens.ParityIndex = ParityNames.size() - 1;
    while (Screens.ParityIndex > 0 && ParityNames[Screens.ParityIndex] != ParityText())
        --Screens.ParityIndex;
    Screens.DataBitsIndex = DataBitsValues.size() - 1;
    while (Screens.DataBitsIndex > 0 &&
           DataBitsValues[Screens.DataBitsIndex] != SetupRecord.DataBits) {
        --Screens.DataBitsIndex;
    }
}

// The name goes in as the table holds it; the fifth character slot is left alone.
void StoreParity(std::string_view name)
{
    SetupRecord.Parity.Length = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), SetupRecord.Parity.Chars.begin());
}

// The entry after `index` in a table of `count` entries, the first after the last.
int16_t NextIndex(int16_t index, size_t count)
{
    return static_cast<int16_t>((static_cast<size_t>(index) + 1) % count);
}

}  // namespace

void CommunicationsSetup()
{
    DrawSetupFrame("Communications");
    for (int16_t item = 1; item <= ItemCount; ++item) DrawCommunicationsLine(item);
    FindTablePositions();

    bool pressed = false;
    while (int16_t item = NextItemKey(ItemCount)) {
        switch (item) {
            case 1: SetupRecord.ComPort = 3 - SetupRecord.ComPort; break;
            case 2:
                Screens.BaudIndex = NextIndex(Screens.BaudIndex, BaudRates.size());
                SetupRecord.BaudRate = BaudRates[Screens.BaudIndex];
                break;
            case 3:
                Screens.ParityIndex = NextIndex(Screens.ParityIndex, ParityNames.size());
                StoreParity(ParityNames[Screens.ParityIndex]);
                break;
            case 4:
                Screens.DataBitsIndex = NextIndex(Screens.DataBitsIndex, DataBitsValues.size());
                SetupRecord.DataBits = DataBitsValues[Screens.DataBitsIndex];
                break;
            case 5: SetupRecord.StopBits = 3 - SetupRecord.StopBits; break;
        }
        DrawCommunicationsLine(item);
        pressed = true;
    }

    RestoreScreen();
    if (!pressed) return;
    // Reopening empties the receive ring: bytes that arrived while the screen was shown are
    // dropped, as they came at the old line parameters.
    if (ClosePort() != 0) FatalExit(FatalCouldNotCloseComPort);
    if (OpenPort() != 0) FatalExit(FatalCouldNotOpenComPort);
}
