// Screen start-up: the video mode and width from the BIOS, the screen geometry, the SnowCheck
// and colour defaults when no setup file was loaded, the attribute bytes, the cleared screen
// with its status line, and the save buffer that the setup screens borrow the display with.
// Coordinates: 0-based screen rows and columns (row 0 is the status line).
#include <string_view>

#include "base/base.h"
#include "platform/pc_hardware.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "screen/screen_internal.h"

ScreenState Screen;

namespace {

constexpr uint8_t DisplayCombinationSupported = 0x1A;  // INT 10h AX=1A00h: AL, VGA or MCGA
constexpr uint8_t EgaProbeSwitches = 0x0C;             // CL passed to INT 10h AH=12h BL=10h
constexpr uint8_t EgaProbeMono = 0xFF;                 // BH passed

constexpr std::string_view StatusLine =
    " F5-Communications  F6-Video  F7-Keyboard  F8-VT emulation  F9-File    F10-Exit ";
static_assert(StatusLine.size() == 80);

uint16_t ScreenBytes()
{
    return static_cast<uint16_t>(Screen.Rows * Screen.Columns * 2);
}

// The retrace wait helps only on an adapter whose memory snows and whose port 3DAh reports the
// retrace: a CGA. A VGA or MCGA answers the display-combination call; an EGA BIOS answers the
// EGA information call by changing CL. Bit 3 of 0040:0087 (set: the EGA is not the active
// display) is not consulted: an inactive EGA means the active display is a second adapter, and
// a wrongly enabled wait (output paced to a character per frame, or stuck polling a 3DAh that
// never toggles) costs more than a wrongly disabled one (snow); the Video screen can switch it on.
uint8_t DetectSnowCheck()
{
    if (Startup.VideoMode == VideoModeMonochrome) return 0;
    if (BiosDisplayCombination() == DisplayCombinationSupported) return 0;
    EgaInformation probe;
    probe.Bh = EgaProbeMono;
    probe.Cl = EgaProbeSwitches;
    const bool egaAnswered = BiosEgaInformation(probe).Cl < EgaProbeSwitches;
    return egaAnswered ? 0 : 1;
}

}  // namespace

void ScreenInit()
{
    Screen.InvokedCharset = 0;
    Screen.SavedCursor.Invoked = 0;

    const uint16_t mode = BiosGetVideoMode();
    Startup.VideoMode = static_cast<uint8_t>(mode);
    Screen.Columns = mode >> 8;
    Screen.Rows = 25;
    Screen.LastTermRow = static_cast<uint8_t>(Screen.Rows - 1);
    Screen.FirstTermRow = 1;

    if (Startup.SetupLoaded) {
        Screen.NormalAttribute =
            static_cast<uint8_t>(SetupRecord.ForegroundColor + 16 * SetupRecord.BackgroundColor);
        if (Startup.VideoMode == VideoModeMonochrome) SetupRecord.SnowCheck = 0;
    } else {
        SetupRecord.SnowCheck = DetectSnowCheck();
        // The colours are those of the cell under the BIOS cursor, as the prompt left them.
        Screen.NormalAttribute = static_cast<uint8_t>(BiosReadCharacterAndAttribute() >> 8);
        SetupRecord.ForegroundColor = Screen.NormalAttribute & 0x0F;
        SetupRecord.BackgroundColor = Screen.NormalAttribute >> 4;
    }
    Screen.BaseAttribute = Screen.NormalAttribute;
    Screen.ReverseAttribute = ReverseOf(Screen.NormalAttribute);

    // The whole screen, rows 0 to 24, is cleared; the window ends at the last screen row so that
    // the BIOS writes nothing below the screen.
    ScrollWindow(Scroll::Up, 0, 0, 0, Screen.Rows - 1, Screen.Columns - 1);
    Screen.ShownReversed = false;
    WriteStringAt(0, 0, 1, StatusLine);

    if (Screen.SaveBuffer == nullptr) {
        Screen.SaveBuffer = static_cast<uint8_t*>(HeapAllocate(ScreenBytes()));
        if (Screen.SaveBuffer == nullptr) {
            FatalExit(FatalNoMemoryForSaveBuffer);
        }
    }
}

void SaveScreen()
{
    const ScreenWrite write = BeginScreenWrite(0, 0, uint32_t{Screen.Rows} * Screen.Columns);
    CopyFromMemory(write.Segment, write.Offset, Screen.SaveBuffer, ScreenBytes());
    EndScreenWrite(write, 0);  // nothing to refresh; the picture comes back on when it was blanked
    BiosSetCursorPosition(static_cast<uint8_t>(Screen.Rows), 0);  // parked below the screen
}

void RestoreScreen()
{
    const ScreenWrite write = BeginScreenWrite(0, 0, uint32_t{Screen.Rows} * Screen.Columns);
    CopyToMemory(write.Segment, write.Offset, Screen.SaveBuffer, ScreenBytes());
    EndScreenWrite(write, static_cast<uint16_t>(Screen.Rows * Screen.Columns));
    PlaceHardwareCursor();
}

void ReloadScreen()
{
    Screen = {};
}
