// Placeholders until this folder's operations are built; each goes when its real one exists.
#include "files/files.h"

void LoadSetup() {}
bool SaveSetup() { return false; }
