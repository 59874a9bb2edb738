// The recording stand-in for everything the interpreter calls outside itself: the screen's cell,
// cursor, erase, tab and rendition operations, the terminal modes and the reset, the reply, the
// bell and the log. Each records its call and does nothing else; PutRunRoom takes none of a run
// and TakeRunCursor no cursor, so that every character is seen as its PutChar.
#include "tests/emulation/recorded/recording_operations.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "emulation/emulation.h"
#include "files/files.h"
#include "keyboard/keyboard.h"
#include "screen/screen.h"

namespace {

std::string CallLog;

void Record(const std::string& call)
{
    if (!CallLog.empty()) CallLog += ' ';
    CallLog += call;
}

std::string Args(long a)
{
    return "(" + std::to_string(a) + ")";
}

std::string Args(long a, long b)
{
    return "(" + std::to_string(a) + "," + std::to_string(b) + ")";
}

std::string Character(uint8_t ch)
{
    char text[16];
    if (ch >= 0x20 && ch < 0x7F && ch != '\'') {
        std::snprintf(text, sizeof text, "('%c')", ch);
    } else {
        std::snprintf(text, sizeof text, "(%02Xh)", ch);
    }
    return text;
}

}  // namespace

std::string TakeCalls()
{
    std::string calls;
    calls.swap(CallLog);
    return calls;
}

// The screen.
void PutChar(uint8_t ch)
{
    Record("PutChar" + Character(ch));
}
uint16_t PutRunRoom()
{
    return 0;
}
void PutRun(const uint8_t*, uint16_t) {}
bool TakeRunCursor(RunCursor&)
{
    return false;
}
void GiveBackRunCursor(const RunCursor&) {}
int RunCellsRoom(const RunCursor&)
{
    return 0;
}
void RunCells(RunCursor&, const uint8_t*, uint16_t, uint16_t) {}
void RunMoveTo(RunCursor&, int, int) {}
void RunIndex(RunCursor&) {}
void RunRendition(RunCursor&, uint8_t) {}
void RunInvokeCharset(RunCursor&, uint16_t) {}
void RunDesignateCharset(RunCursor&, uint16_t, uint8_t) {}
void HoldScreen() {}
void ReleaseScreen() {}
void CursorTo(int16_t column, int16_t row)
{
    Record("CursorTo" + Args(column, row));
}
void CursorBy(int16_t columnDelta, int16_t rowDelta)
{
    Record("CursorBy" + Args(columnDelta, rowDelta));
}
void SetRegion(uint16_t top, uint16_t bottom)
{
    Record("SetRegion" + Args(top, bottom));
}
void Index()
{
    Record("Index");
}
void ReverseIndex()
{
    Record("ReverseIndex");
}
void SaveCursor()
{
    Record("SaveCursor");
}
void RestoreCursor()
{
    Record("RestoreCursor");
}
void EraseAbove()
{
    Record("EraseAbove");
}
void EraseBelow()
{
    Record("EraseBelow");
}
void EraseTerminal()
{
    Record("EraseTerminal");
}
void EraseLineLeft()
{
    Record("EraseLineLeft");
}
void EraseLineRight()
{
    Record("EraseLineRight");
}
void TabForward()
{
    Record("TabForward");
}
void SetTabStop()
{
    Record("SetTabStop");
}
void ClearTabStop()
{
    Record("ClearTabStop");
}
void ClearAllTabStops()
{
    Record("ClearAllTabStops");
}
void SetRendition(uint8_t code)
{
    Record("SetRendition" + Args(code));
}
void AddRendition(uint8_t code)
{
    Record("AddRendition" + Args(code));
}
void RemoveRendition(uint8_t code)
{
    Record("RemoveRendition" + Args(code));
}
void InvokeCharset(uint16_t set)
{
    Record("InvokeCharset" + Args(set));
}
void DesignateCharset(uint16_t set, uint8_t final)
{
    Record("DesignateCharset" + Args(set, final));
}

// The terminal's modes, the reset, the reply and the bell (emulation/modes.cpp).
void SetAnsiMode(uint16_t mode, uint8_t on)
{
    Record("SetAnsiMode" + Args(mode, on));
}
void SetDecMode(uint16_t mode, uint8_t on)
{
    Record("SetDecMode" + Args(mode, on));
}
void TerminalReset()
{
    Record("TerminalReset");
}
void SendDeviceAttributes()
{
    Record("SendDeviceAttributes");
}
void Bell()
{
    Record("Bell");
}

// The keyboard and the log.
void SetKeypadApplication(uint8_t on)
{
    Record("SetKeypadApplication" + Args(on));
}
void LogChar(uint8_t b)
{
    Record("LogChar" + Character(b));
}
void LogBytes(const uint8_t*, uint16_t count)
{
    Record("LogBytes" + Args(count));
}
uint16_t LogRoom()
{
    return UINT16_MAX;
}
