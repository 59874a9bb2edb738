// The settings record, the start-up flag and the start-up video mode, shared by every folder.
// The record starts with its initial values (see base.h); the start-up steps store the
// defaults while no setup file was loaded.
#include "base/base.h"

SetupRecordFields SetupRecord;
bool SetupLoaded = false;
uint8_t StartupVideoMode = 0;
