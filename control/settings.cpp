// The settings record and the start-up flag, shared by every folder. The record starts with
// its initial values (see control.h); the start-up steps store the defaults while no setup file
// was loaded.
#include "control/control.h"

SetupRecordFields SetupRecord;
bool SetupLoaded = false;
