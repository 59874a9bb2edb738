// ProgramReload: every folder's state back to the values the program's load gives it, as if
// it were loaded afresh, so that one process can run the program again and again (the fuzz
// targets, the benchmarks, a test that starts twice). The machine has its own power-on; this is
// the loader's part, done folder by folder.
#include "base/base.h"
#include "control/control.h"
#include "emulation/emulation.h"
#include "files/files.h"
#include "keyboard/keyboard.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "setup/setup.h"

void ProgramReload()
{
    ReloadSettings();
    ReloadSerial();
    ReloadInterpreter();
    ReloadScreen();
    ReloadTranslation();
    ReloadSetupScreens();
    ReloadLogFile();
    ReloadSetupFile();
}
