// The main loop: each pass makes one keyboard step and at most one received-byte step.
#include "control/control.h"
#include "emulation/emulation.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "serial/serial.h"

void MainLoop()
{
    bool done = false;
    while (!done) {
        // PollKeyboard runs F5 to F9 itself; any other waiting key goes to HandleKey.
        const bool keyWaiting = PollKeyboard() > 0;
        if (keyWaiting) done = HandleKey() == -1;  // -1: F10
        // Tested after the key, so the pass that takes F10 still interprets one waiting byte.
        const bool byteWaiting = ReceivedCount() > 0;
        if (byteWaiting) FeedByte(ReceiveByte());
        // A pass that found nothing to do gives up the time slice (the DOS idle call): the
        // machine may sleep until a key or a byte arrives instead of spinning.
        if (!keyWaiting && !byteWaiting) ReleaseTimeSlice();
    }
}
