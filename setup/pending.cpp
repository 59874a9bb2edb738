// Placeholders until this folder's operations are built; each goes when its real one exists.
#include "setup/setup.h"

void CommunicationsSetup() {}
void VideoSetup() {}
void KeyboardSetup() {}
void EmulationSetup() {}
void FileSetup() {}
