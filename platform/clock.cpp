// Machine time in microseconds and the device events on it (paced line bytes, the paced
// transmitter), the waits (WaitMilliseconds, the idle waits of the keyboard and of the time-slice
// release) and the owner's view of time.
//
// Virtual time (tests, tools) moves only in waits, in status-port polls (1 us a read) and when
// the owner moves it; a wait jumps from event to event. Real time follows
// MachineHooks::RealTimeMicros and a wait sleeps in MachineHooks::Block.
#include <cstdio>
#include <cstdlib>

#include "platform/devices.h"

namespace vpc {
uint64_t NowMicros = 0;
uint64_t NextEventMicros = Never;
}  // namespace vpc

using namespace vpc;

namespace {
constexpr uint64_t PollServiceMicros = 1000;  // a status poll services the owner once a ms
uint64_t NextPollServiceMicros = 0;

void SyncRealClock()
{
    if (Hooks.RealTimeMicros) AdvanceTo(Hooks.RealTimeMicros());
}

void RunDueEvents()
{
    for (Uart& uart : Uarts) RunLineEvents(uart);
}
}  // namespace

namespace vpc {

void ResetClock()
{
    NowMicros = (Config.RealTime && Hooks.RealTimeMicros) ? Hooks.RealTimeMicros() : 0;
    NextEventMicros = Never;
    NextPollServiceMicros = NowMicros + PollServiceMicros;
}

void RecomputeNextEvent()
{
    uint64_t next = Never;
    for (const Uart& uart : Uarts) {
        if (uart.ReceiveDueMicros < next) next = uart.ReceiveDueMicros;
        if (uart.TransmitDoneMicros < next) next = uart.TransmitDoneMicros;
    }
    NextEventMicros = next;
}

void AdvanceTo(uint64_t toMicros)
{
    while (NextEventMicros <= toMicros) {
        if (NextEventMicros > NowMicros) NowMicros = NextEventMicros;
        RunDueEvents();
        InterruptWindow();  // inside the machine's waits
    }
    if (toMicros > NowMicros) NowMicros = toMicros;
}

void PollingStep()
{
    if (Config.RealTime) {
        SyncRealClock();
        // A status poll is a wait. In real time a long one (a retrace wait for every character
        // with the snow-free write on, a slow transmitter) services the owner as the other waits
        // do, so that keys, the picture and signals are not held up until ServiceInterval passes
        // of such waits have gone by.
        if (NowMicros >= NextPollServiceMicros && Hooks.Service) {
            NextPollServiceMicros = NowMicros + PollServiceMicros;
            Hooks.Service();
        }
    } else {
        AdvanceTo(NowMicros + 1);
    }
}

void FeedLines()
{
    for (Uart& uart : Uarts) {
        if (LineWantsInput(uart) && Hooks.NeedLineInput) Hooks.NeedLineInput(uart.Com);
    }
}

void PassTime()
{
    if (Config.RealTime) {
        // The clock may have passed a device event while the owner was serviced: the byte it
        // brings is delivered here, and its interrupt is what an idle wait waits for. The wait
        // looks again instead of sleeping past it, for with nothing else due the sleep would
        // have no end.
        const uint32_t deliveredBefore = InterruptsDelivered;
        SyncRealClock();
        if (InterruptsDelivered != deliveredBefore) return;
        if (NextEventMicros > NowMicros && Hooks.Block) {
            WriteOutFiles();
            Hooks.Block(NextEventMicros);
        }
        SyncRealClock();
        return;
    }
    if (NextEventMicros != Never) {
        AdvanceTo(NextEventMicros);
        return;
    }
    if (!Hooks.Block) {
        // Virtual time with nothing due and nobody to wait for: the wait could never end.
        std::fputs("virtual PC: idle wait with nothing due and no Block hook\n", stderr);
        std::abort();
    }
    WriteOutFiles();
    Hooks.Block(Never);
}

}  // namespace vpc

uint64_t MachineMicros()
{
    if (Config.RealTime && Hooks.RealTimeMicros) {
        uint64_t now = Hooks.RealTimeMicros();
        return now > NowMicros ? now : NowMicros;
    }
    return NowMicros;
}

void AdvanceMachineTime(uint64_t toMicros)
{
    EndSteadyRun();
    if (Config.RealTime) return;
    AdvanceTo(toMicros);
}

void WaitMilliseconds(uint16_t milliseconds)
{
    EndSteadyRun();
    if (Config.RealTime) SyncRealClock();
    uint64_t deadline = NowMicros + uint64_t{milliseconds} * 1000;
    FeedLines();
    if (Config.RealTime) {
        while (SyncRealClock(), NowMicros < deadline) {
            uint64_t until = NextEventMicros < deadline ? NextEventMicros : deadline;
            if (Hooks.Service) Hooks.Service();
            WriteOutFiles();
            if (Hooks.Block) Hooks.Block(until);
        }
    } else {
        AdvanceTo(deadline);
    }
    InterruptWindow();
}

// Returns at once when a key waits or an unpaced byte is queued that the UART can take at the
// next status call, and after any interrupt that came during the wait (that is how a received
// byte reaches the program). A byte the program cannot take (its UART still full, its
// interrupt not enabled or not handled) does not count: the program would spin on it forever.
void ReleaseTimeSlice()
{
    uint32_t deliveredBefore = InterruptsDelivered;
    IdleUntil([deliveredBefore] {
        if (KeyWaiting() || InterruptsDelivered != deliveredBefore) return true;
        for (const Uart& uart : Uarts) {
            if (LineHasTakeableByte(uart)) return true;
        }
        return false;
    });
    InterruptWindow();
}
