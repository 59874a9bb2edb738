// The main loop: each pass makes one keyboard step and at most one received-byte step.
#include "base/base.h"
#include "control/control.h"
#include "emulation/emulation.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "serial/serial.h"

namespace {

// A pass that services the owner is ordinary, so a run is at most 1023 passes.
constexpr uint16_t FusedRunBytes = 1024;

// Returns true after F10.
bool OrdinaryPass()
{
    bool done = false;
    // PollKeyboard runs F5 to F9 itself; any other waiting key goes to HandleKey.
    const bool keyWaiting = PollKeyboard() > 0;
    if (keyWaiting) done = HandleKey() == -1;  // -1: F10
    // Tested after the key, so the pass that takes F10 still interprets one waiting byte.
    const bool byteWaiting = ReceivedCount() > 0;
    if (byteWaiting) FeedByte(ReceiveByte());
    // A pass that found nothing to do gives up the time slice (the DOS idle call): the
    // machine may sleep until a key or a byte arrives instead of spinning.
    if (!keyWaiting && !byteWaiting) ReleaseTimeSlice();
    return done;
}

// Passes that find no key and one received byte each, carried out as their net effect. The
// interpreter runs its own loop over the bytes that only the screen and the log see; the
// machine's side of their passes and the ring's follow in one step, since nobody looks in
// between. A byte it stops before (the bell, an identification request, the one that has the
// log buffer written) gets its pass the ordinary pass's way: the machine's side and the ring's
// first, then FeedByte; the run ends after it, as it may have used the machine. A retrace wait
// for every cell would end each run after one byte: its passes stay ordinary. Returns whether
// any pass was made.
bool FusedPasses()
{
    if (SetupRecord.SnowCheck != 0) return false;
    uint8_t bytes[FusedRunBytes];
    const uint16_t count = SteadyBytes(bytes, FusedRunBytes);
    uint16_t passes = 0;
    while (passes < count) {
        const uint16_t run = FeedRun(bytes + passes, static_cast<uint16_t>(count - passes));
        if (run == 0) {
            if (TakeSteadyBytes(bytes + passes, 1)) FeedByte(bytes[passes++]);
            break;
        }
        if (!TakeSteadyBytes(bytes + passes, run)) break;
        passes = static_cast<uint16_t>(passes + run);
    }
    return passes > 0;
}

}  // namespace

void MainLoop()
{
    bool done = false;
    while (!done) {
        // The steady state of an unpaced line: nobody outside the machine can look between
        // these passes, so a run of them is carried out as its net effect (CODE-MAP, "fused
        // passes"). Keys, paced lines, XON/XOFF and the owner's calls take ordinary passes.
        if (FusedPasses()) continue;
        done = OrdinaryPass();
    }
}
