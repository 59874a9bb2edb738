// The BIOS keyboard services (INT 16h) on the BIOS keyboard buffer of 15 KeyCodes. The status
// call is the main loop's heartbeat: an unpaced line's UART takes its byte there, and the owner
// is serviced every ServiceInterval calls.
#include <array>

#include "platform/devices.h"

using namespace vpc;

namespace {
// A ring of 16 words holding at most 15 keys, as in the BIOS data area.
std::array<uint16_t, BiosKeyboardBufferKeys + 1> KeyBuffer{};
size_t KeyHead = 0;
size_t KeyTail = 0;

size_t Next(size_t index)
{
    return (index + 1) % KeyBuffer.size();
}
}  // namespace

namespace vpc {

uint32_t StatusCalls = 0;

void ResetKeyboard()
{
    KeyHead = KeyTail = 0;
    StatusCalls = 0;
}

bool KeyWaiting()
{
    return KeyHead != KeyTail;
}

}  // namespace vpc

bool KeyboardPush(uint16_t keyCode)
{
    EndSteadyRun();
    if (Next(KeyTail) == KeyHead) return false;
    KeyBuffer[KeyTail] = keyCode;
    KeyTail = Next(KeyTail);
    return true;
}

size_t KeyboardWaiting()
{
    return (KeyTail + KeyBuffer.size() - KeyHead) % KeyBuffer.size();
}

// While it waits, time runs (paced bytes arrive) and interrupts come.
uint16_t BiosReadKey()
{
    EndSteadyRun();
    IdleUntil([] { return KeyWaiting(); });
    uint16_t code = KeyBuffer[KeyHead];
    KeyHead = Next(KeyHead);
    InterruptWindow();
    return code;
}

bool BiosKeyStatus(uint16_t& code)
{
    EndSteadyRun();
    if (++StatusCalls >= ServiceInterval) {
        StatusCalls = 0;
        if (Hooks.Service) Hooks.Service();
    }
    // In real time the clock is read here only when a device event is waiting for it: with none
    // due, reading it would change nothing (every reader of machine time syncs it first), and a
    // clock read on every pass cost more than the rest of the pass on an unpaced line.
    if (Config.RealTime && NextEventMicros != Never) PollingStep();
    TakeUnpacedByte(Uarts[0]);
    TakeUnpacedByte(Uarts[1]);
    bool waiting = KeyWaiting();
    if (waiting) code = KeyBuffer[KeyHead];
    InterruptWindow();
    return waiting;
}
