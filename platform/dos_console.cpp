// DOS console output: BIOS teletype at the BIOS cursor on page 0 (CR, LF, BS; BEL ignored; a
// character keeps the cell's attribute; a line feed on the last row scrolls the screen up), and
// the record of everything written.
#include <string>

#include "platform/devices.h"

using namespace vpc;

namespace {
constexpr uint8_t LastRow = 24;
std::string Text;

void LineFeed()
{
    uint8_t row = CursorRowNow();
    if (row >= LastRow) {
        // The new bottom line takes the attribute of the cell at the cursor.
        ScrollWindow(true, 1, AttributeAtCursor(), 0, 0, LastRow,
                     static_cast<uint8_t>(BiosColumns() - 1));
        MoveCursor(LastRow, CursorColumnNow());
    } else {
        MoveCursor(row + 1, CursorColumnNow());
    }
}

void Teletype(uint8_t ch)
{
    switch (ch) {
        case 0x0D: MoveCursor(CursorRowNow(), 0); break;  // CR
        case 0x0A: LineFeed(); break;                     // LF
        case 0x08:                                        // BS
            if (CursorColumnNow() > 0) MoveCursor(CursorRowNow(), CursorColumnNow() - 1);
            break;
        case 0x07: break;  // BEL: no sound from the console
        default:
            TeletypeCell(ch);
            if (CursorColumnNow() + 1 >= BiosColumns()) {
                MoveCursor(CursorRowNow(), 0);
                LineFeed();
            } else {
                MoveCursor(CursorRowNow(), CursorColumnNow() + 1);
            }
            break;
    }
}
}  // namespace

namespace vpc {

void ResetConsole()
{
    Text.clear();
}

}  // namespace vpc

void ConsoleWrite(const char* text, size_t length)
{
    Text.append(text, length);
    for (size_t i = 0; i < length; ++i) Teletype(static_cast<uint8_t>(text[i]));
    InterruptWindow();
}

const std::string& ConsoleText()
{
    return Text;
}
