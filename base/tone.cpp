// SoundTone: one tone of the PC speaker for a given time; the machine keeps interrupts coming
// while it waits.
#include "base/base.h"
#include "platform/platform.h"

void SoundTone(uint16_t frequencyHz, uint16_t milliseconds)
{
    SpeakerOn(frequencyHz);
    WaitMilliseconds(milliseconds);
    SpeakerOff();
}
