// The tests' recording hooks: the speaker's tones and the INT 10h AH=FFh updates as a log.
#include "tests/support/machine_records.h"

namespace {
std::vector<Tone> Tones;
bool Sounding = false;
std::vector<ShadowUpdate> Updates;
void (*NextSpeakerChanged)(uint16_t) = nullptr;
void (*NextDisplayUpdated)(FarPointer, uint16_t) = nullptr;

void RecordSpeaker(uint16_t frequencyHz)
{
    RecordTone(Tones, Sounding, frequencyHz, MachineMicros());
    if (NextSpeakerChanged) NextSpeakerChanged(frequencyHz);
}

void RecordUpdate(FarPointer firstCell, uint16_t cells)
{
    Updates.push_back(ShadowUpdate{firstCell, cells});
    if (NextDisplayUpdated) NextDisplayUpdated(firstCell, cells);
}
}  // namespace

MachineHooks Recording(MachineHooks hooks)
{
    Tones.clear();
    Sounding = false;
    Updates.clear();
    NextSpeakerChanged = hooks.SpeakerChanged;
    NextDisplayUpdated = hooks.DisplayUpdated;
    hooks.SpeakerChanged = RecordSpeaker;
    hooks.DisplayUpdated = RecordUpdate;
    return hooks;
}

const std::vector<Tone>& ToneLog()
{
    return Tones;
}

const std::vector<ShadowUpdate>& ShadowUpdates()
{
    return Updates;
}
