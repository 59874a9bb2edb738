// The PC speaker: a tone on or off, logged in machine time.
#include "platform/devices.h"

using namespace vpc;

namespace {
std::vector<Tone> Tones;
bool Sounding = false;

void EndTone()
{
    if (Sounding) Tones.back().EndMicros = MachineMicros();
    Sounding = false;
}
}  // namespace

namespace vpc {

void ResetSpeaker()
{
    Tones.clear();
    Sounding = false;
}

void ForgetEndedTones()
{
    if (Sounding) {
        Tones.erase(Tones.begin(), Tones.end() - 1);
    } else {
        Tones.clear();
    }
}

}  // namespace vpc

void SpeakerOn(uint16_t frequencyHz)
{
    EndSteadyRun();
    EndTone();
    Tones.push_back(Tone{frequencyHz, MachineMicros(), MachineMicros()});
    Sounding = true;
    if (Hooks.SpeakerChanged) Hooks.SpeakerChanged(frequencyHz);
    InterruptWindow();
}

void SpeakerOff()
{
    EndSteadyRun();
    if (Sounding) {
        EndTone();
        if (Hooks.SpeakerChanged) Hooks.SpeakerChanged(0);
    }
    InterruptWindow();
}

const std::vector<Tone>& ToneLog()
{
    return Tones;
}
