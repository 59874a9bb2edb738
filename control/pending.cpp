// Placeholders until this folder's operations are built; each goes when its real one exists.
#include "control/control.h"
#include "platform/platform.h"

SetupRecordFields SetupRecord;
bool SetupLoaded = false;
void ProgramEntry() { EndProcess(0); }
void MainLoop() {}
void FatalExit(std::string_view) { EndProcess(1); }
