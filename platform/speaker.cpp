// The PC speaker: a tone on or off. The machine keeps no log of its tones; an owner that wants
// one takes them through MachineHooks::SpeakerChanged.
#include "platform/devices.h"

using namespace vpc;

namespace {
bool Sounding = false;
}  // namespace

namespace vpc {

void ResetSpeaker()
{
    Sounding = false;
}

}  // namespace vpc

void SpeakerOn(uint16_t frequencyHz)
{
    EndSteadyRun();
    Sounding = true;
    if (Hooks.SpeakerChanged) Hooks.SpeakerChanged(frequencyHz);
    InterruptWindow();
}

void SpeakerOff()
{
    EndSteadyRun();
    if (Sounding) {
        Sounding = false;
        if (Hooks.SpeakerChanged) Hooks.SpeakerChanged(0);
    }
    InterruptWindow();
}
