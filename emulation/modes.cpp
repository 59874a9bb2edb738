// The modes the host sets (ANSI and DEC private), the terminal reset, the Device Attributes
// reply and the bell. The modes are SetupRecord fields: what the host sets here is what the
// setup screens show and what a save writes.
//
// Coordinates: 1-based terminal columns and terminal rows 1-24.
#include <array>

#include "base/base.h"
#include "emulation/emulation.h"
#include "emulation/interpreter.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "serial/serial.h"

namespace {

// ESC [ ? 1 ; 2 c: a VT100 with the advanced video option.
constexpr std::array<uint8_t, 7> DeviceAttributesReply = {0x1B, 0x5B, 0x3F, 0x31, 0x3B, 0x32, 0x63};

constexpr uint16_t BellFrequencyHz = 880;
constexpr uint16_t BellMilliseconds = 125;

constexpr uint16_t NarrowWidth = 80;
constexpr uint16_t WideWidth = 132;

}  // namespace

void SetAnsiMode(uint16_t mode, uint8_t on)
{
    switch (mode) {
        case 4: SetupRecord.InsertMode = on; break;    // IRM, insert/replace
        case 20: SetupRecord.NewLineMode = on; break;  // LNM, line feed/new line
        default: break;                                // 2, 12 and the rest: none
    }
}

void SetDecMode(uint16_t mode, uint8_t on)
{
    switch (mode) {
        case 1: SetCursorKeyMode(on); break;                               // DECCKM, cursor keys
        case 3: SetScreenWidth(on != 0 ? WideWidth : NarrowWidth); break;  // DECCOLM, columns
        case 5: SetScreenReverse(on); break;                               // DECSCNM, screen
        case 6: SetupRecord.OriginMode = on; break;  // DECOM, the cursor stays
        case 7: SetupRecord.AutoWrap = on; break;    // DECAWM, auto-wrap
        case 25: SetCursorVisible(on); break;        // DECTCEM, cursor shown
        default: break;                              // 4, 8, 18, 19 and the rest: none
    }
}

// The emulation into its initial state, at start-up and for ESC c. While no setup file was read
// or written in this run the emulation settings go back to their defaults; once one was, they
// keep the values the host and the user gave them. Keypad and cursor-key modes, Backspace code,
// key click, the line and the colours are not touched, nor the parameters. Logging off
// does not close the log file: it only stops further bytes from being logged.
void TerminalReset()
{
    uint8_t reversed = SetupRecord.ScreenReverse;
    if (!Startup.SetupLoaded) {  // the emulation settings back to their defaults
        SetupRecord.ScreenWidth = NarrowWidth;
        SetupRecord.NewLineMode = 0;
        SetupRecord.AutoWrap = 0;
        SetupRecord.InsertMode = 0;
        SetupRecord.CursorVisible = 1;
        SetupRecord.Logging = 0;
        reversed = 0;
    }
    SetRendition(RenditionNormal);          // SGR 0
    Interpreter.CharHandler = GroundState;  // any sequence in progress abandoned
    SetRegion(0, 0);                        // the region is the whole terminal area
    EraseTerminal();
    DesignateCharset(0, 'B');  // G0 and G1 US ASCII, G0 in use
    DesignateCharset(1, 'B');
    InvokeCharset(0);
    ClearAllTabStops();  // a stop every 8 columns and no other
    SetDefaultTabs();
    SetScreenWidth(SetupRecord.ScreenWidth);  // also origin mode off and the cursor home
    SetCursorVisible(SetupRecord.CursorVisible);
    // Shown reversed exactly when wanted, also at the first reset after ScreenInit, which drew
    // the screen unreversed.
    SetScreenReverse(reversed);
    CursorTo(1, 1);
    SaveCursor();  // what ESC 8 restores: home, US ASCII, G0, origin mode off
    Interpreter.PreviousByte = 0;
}

// What the terminal sends and sounds uses the machine, and its owner may look at the screen
// meanwhile (a tone is waited out): a held screen is shown first. The run of bytes it was held
// for ends there by itself, since the machine was used.
void SendReply(const uint8_t* bytes, uint16_t count)
{
    ReleaseScreen();
    for (uint16_t i = 0; i < count; ++i) SendByte(bytes[i]);
}

void SendDeviceAttributes()
{
    SendReply(DeviceAttributesReply.data(), DeviceAttributesReply.size());
}

// The caller waits the whole 125 ms; received bytes wait in the ring meanwhile.
void Bell()
{
    ReleaseScreen();
    SoundTone(BellFrequencyHz, BellMilliseconds);
}
