// What the tests read of the machine's speaker and display updates, kept by recording hooks:
// the machine itself keeps no records. Recording(hooks) gives the hooks with SpeakerChanged and
// DisplayUpdated recording (each hands on to the one given, if any) and starts empty logs; pass
// it to PowerOn.
#pragma once

#include <cstdint>
#include <vector>

#include "headless/headless.h"
#include "platform/machine.h"

struct ShadowUpdate {
    FarPointer FirstCell;
    uint16_t Cells = 0;
};

MachineHooks Recording(MachineHooks hooks = {});
const std::vector<Tone>& ToneLog();                // every tone since Recording, in machine time
const std::vector<ShadowUpdate>& ShadowUpdates();  // every INT 10h AH=FFh since Recording
