// The main loop: each pass makes one keyboard step and at most one received-byte step.
#include "base/base.h"
#include "control/control.h"
#include "emulation/emulation.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "serial/serial.h"

namespace {

// A pass that services the owner is ordinary, so a run is at most 1023 passes.
constexpr uint16_t RunBytes = 1024;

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

// The checks of a run (the MORDAK_RUN_CHECKS builds of the tests and fuzz targets): the guard
// holds before every step, every step's passes are there to take, and a step of the screen's
// alone never uses the machine; a failure names what broke and the run's bytes.
#ifdef MORDAK_RUN_CHECKS
constexpr bool RunChecks = true;
#else
constexpr bool RunChecks = false;
#endif

FusionCondition ProgramCondition()
{
    if (SetupRecord.SnowCheck != 0) return FusionCondition::RetraceWait;
    return SteadyCondition();
}

void Check(bool holds, const char* what, const uint8_t* bytes, uint16_t count)
{
    if (RunChecks && !holds) FusionCheckFailed(what, bytes, count);
}

void CheckGuard(const uint8_t* bytes, uint16_t count)
{
    const FusionCondition broken = ProgramCondition();
    Check(broken == FusionCondition::Holds, FusionConditionText(broken), bytes, count);
}

// Passes that find no key and one received byte each, carried out as their net effect, a step of
// the interpreter at a time: the step is recognised, the machine's and the ring's side of its
// passes follow in one go (nobody looks in between), then it acts, as its bytes' passes would
// have. A step that uses the machine beyond the screen (the bell, a reply, a log write, a wait)
// ends the run by doing so: the machine then has no passes left to give. The passes of a step of
// the screen's alone are taken with those of the next step that may use the machine, or at the
// run's end: nobody can tell the order of a cell store and a pass apart. A retrace wait for every
// cell would end each run after one byte: its passes stay ordinary. Returns whether any pass was
// made.
bool SteadyRun()
{
    if (SetupRecord.SnowCheck != 0) return false;
    uint8_t bytes[RunBytes];
    const uint16_t count = SteadyBytes(bytes, RunBytes);
    if (count == 0) return false;
    HoldScreen();
    uint16_t taken = 0;  // the bytes acted upon
    uint16_t owed = 0;   // those of them whose passes are still to be taken
    for (uint16_t left = count; left > 0;) {
        if (RunChecks) CheckGuard(bytes, count);
        RunStep step;
        const uint16_t screen = ScreenSteps(bytes + taken, left, step);
        taken = static_cast<uint16_t>(taken + screen);
        owed = static_cast<uint16_t>(owed + screen);
        left = static_cast<uint16_t>(left - screen);
        Check(SteadyPassesRemaining() == left + owed,
              "a step of the screen's alone used the machine", bytes, count);
        if (step.Length == 0) break;
        const bool passes =
            TakeSteadyBytes(bytes + taken - owed, static_cast<uint16_t>(owed + step.Length));
        Check(passes, "a step's passes were not there to take", bytes, count);
        owed = 0;
        ActOnStep(bytes + taken, step);
        taken = static_cast<uint16_t>(taken + step.Length);
        left = SteadyPassesRemaining();
    }
    if (owed != 0) {
        const bool passes = TakeSteadyBytes(bytes + taken - owed, owed);
        Check(passes, "the run's last passes were not there to take", bytes, count);
    }
    ReleaseScreen();
    if (taken == count && RunChecks) CheckGuard(bytes, count);
    return true;
}

}  // namespace

void MainLoop()
{
    bool done = false;
    while (!done) {
        // The steady state of an unpaced line: nobody outside the machine can look between
        // these passes, so a run of them is carried out as its net effect (CODE-MAP, "fused
        // passes"). Keys, paced lines, XON/XOFF and the owner's calls take ordinary passes.
        if (SteadyRun()) continue;
        done = OrdinaryPass();
    }
}
