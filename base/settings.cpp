// The settings record, the start-up flag and the start-up video mode, shared by every folder,
// and the record's Parity text. The record starts with its initial values (see base.h); the
// start-up steps store the defaults while no setup file was loaded.
#include <algorithm>

#include "base/base.h"

SetupRecordFields SetupRecord;
StartupState Startup;

std::string_view ParityText()
{
    const ShortString5& parity = SetupRecord.Parity;
    return {parity.Chars.data(), std::min<size_t>(parity.Length, parity.Chars.size())};
}

void ReloadSettings()
{
    SetupRecord = {};
    Startup = {};
}
