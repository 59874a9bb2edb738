// The program's entry: start-up in its fixed order, the main loop, and the orderly shutdown
// after F10. Every later step relies on the order of the earlier ones.
#include "base/base.h"
#include "control/control.h"
#include "emulation/emulation.h"
#include "files/files.h"
#include "keyboard/keyboard.h"
#include "platform/pc_hardware.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "serial/serial.h"

namespace {

// The console writes at the BIOS cursor on the text screen; a display left in a graphics mode
// is first switched to 80-column colour text so that every later step finds a text mode.
void BindConsoleToScreen()
{
    const uint8_t mode = BiosGetVideoMode() & 0xFF;  // AL
    if (mode > VideoModeColourText80 && mode != VideoModeMonochrome) {
        BiosSetVideoMode(VideoModeColourText80);
    }
}

}  // namespace

void ProgramEntry()
{
    // The run-time library needs nothing: static data is initialised before the entry.
    InstallHeapReturnsNull();  // a failed allocation yields no block instead of ending the run
    RegisterSerialExit();
    BindConsoleToScreen();

    // The settings: the setup file when there is one, then each subsystem's defaults while
    // none was loaded. ScreenInit records Startup.VideoMode; TerminalReset clears the screen.
    LoadSetup();
    SerialDefaults();
    ScreenInit();
    KeyboardDefaults();
    TerminalReset();

    if (OpenPort() != 0) FatalExit(FatalCouldNotOpenComPort);
    MainLoop();  // until F10
    if (ClosePort() != 0) FatalExit(FatalCouldNotCloseComPort);
    CloseLog();
    EndProcess(0);  // SerialExit finds the port closed and only hands on
}
