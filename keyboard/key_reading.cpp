// Reading keys through the BIOS with the key click, the setup keys F5-F9 and the end key F10 of
// the main loop's keyboard step, and the keyboard defaults of start-up.
#include "base/base.h"
#include "keyboard/keyboard.h"
#include "platform/pc_hardware.h"
#include "platform/platform.h"
#include "setup/setup.h"

namespace {

constexpr uint16_t ClickMilliseconds = 5;

// F5-F9: the screen runs until the user leaves it.
void RunSetupScreen(KeyCode key)
{
    switch (key) {
        case KeyF5: CommunicationsSetup(); break;
        case KeyF6: VideoSetup(); break;
        case KeyF7: KeyboardSetup(); break;
        case KeyF8: EmulationSetup(); break;
        case KeyF9: FileSetup(); break;
        default: break;
    }
}

}  // namespace

// Every key the program takes comes through here, so with KeyClick on every key clicks: the
// ordinary keys, F5-F10 and the keys of the setup screens.
KeyCode ReadKeyCode()
{
    const KeyCode key = BiosReadKey();
    if (SetupRecord.KeyClick != 0) {
        SoundTone(KeyClickHz, ClickMilliseconds);
    }
    return key;
}

// Looks at the waiting key without waiting. F5-F9 are taken here and their setup screen runs
// to its end; any other key stays in the BIOS buffer for HandleKey. The main loop goes on
// interpreting received bytes while no key is pressed.
int16_t PollKeyboard()
{
    KeyCode key = 0;
    if (!BiosKeyStatus(key)) return 0;
    switch (key) {
        case KeyF5:
        case KeyF6:
        case KeyF7:
        case KeyF8:
        case KeyF9:
            ReadKeyCode();  // taken; its code is not used further
            RunSetupScreen(key);
            return 0;
        default: return 1;
    }
}

int16_t HandleKey()
{
    const KeyCode key = ReadKeyCode();
    if (key == KeyF10) return -1;  // nothing is sent; the main loop ends
    TranslateKey(key);
    return 0;
}

void KeyboardDefaults()
{
    if (Startup.SetupLoaded) return;
    SetupRecord.BackspaceCode = 0;  // DEL
    SetupRecord.KeyClick = 0;
    SetupRecord.KeypadApplication = 0;  // numeric
}
