// Machine time in a real run: it follows the owner's clock, waits sleep in Block until their
// deadline, and paced bytes arrive by the clock.
#include "tests/platform/powered_machine.h"

namespace {
uint64_t Clock = 1000000;  // the owner's monotonic clock, in microseconds
std::vector<uint64_t> BlockedUntil;
uint64_t RealTimeMicros()
{
    return Clock;
}
// Sleeps until the deadline; with none, a key arrives after 50 ms.
void Sleep(uint64_t untilMicros)
{
    BlockedUntil.push_back(untilMicros);
    if (untilMicros == UINT64_MAX) {
        Clock += 50000;
        KeyboardPush(0x1E61);
    } else {
        Clock = untilMicros;
    }
}

std::vector<uint64_t> ArrivalMicros;
void Com1Interrupt()
{
    ArrivalMicros.push_back(MachineMicros());
    PortIn(0x3F8);
    PortOut(0x20, 0x20);
}

class RealTime : public PoweredMachine {
protected:
    void SetUp() override
    {
        PoweredMachine::SetUp();
        Clock = 1000000;
        BlockedUntil.clear();
        ArrivalMicros.clear();
        PowerOnPaced(nullptr);
    }

    // A real-time machine with a paced COM1 on the owner's clock, its owner serviced by
    // `service`.
    void PowerOnPaced(void (*service)())
    {
        MachineConfig config;
        config.RealTime = true;
        config.Paced[0] = true;
        config.Directory = Directory;
        MachineHooks hooks;
        hooks.RealTimeMicros = RealTimeMicros;
        hooks.Block = Sleep;
        hooks.Service = service;
        PowerOn(config, hooks);
    }

    // COM1 receiving on its interrupt (IRQ4 unmasked), and one byte on the line.
    static void ReceiveOneByteOnItsInterrupt()
    {
        DosSetInterruptVector(0x0C, Com1Interrupt);
        PortOut(0x3F9, 0x01);
        PortOut(0x3FC, 0x0B);
        PortOut(0x21, 0xA8);
        const uint8_t byte = 'A';
        LineDeliver(1, &byte, 1);
    }
};

TEST_F(RealTime, AWaitSleepsUntilItsDeadline)
{
    EXPECT_EQ(MachineMicros(), 1000000u);
    WaitMilliseconds(125);
    EXPECT_EQ(BlockedUntil, (std::vector<uint64_t>{1125000}));
    EXPECT_EQ(MachineMicros(), 1125000u);
    AdvanceMachineTime(5000000);  // only virtual time is moved by its owner
    EXPECT_EQ(MachineMicros(), 1125000u);
}

TEST_F(RealTime, TheKeyWaitSleepsToTheNextPacedByteThenUntilAnOutsideEvent)
{
    ReceiveOneByteOnItsInterrupt();
    EXPECT_EQ(BiosReadKey(), 0x1E61);
    EXPECT_EQ(BlockedUntil, (std::vector<uint64_t>{1001042, UINT64_MAX}));
    EXPECT_EQ(ArrivalMicros, (std::vector<uint64_t>{1001042}));
}

// The owner's service, the last thing an idle wait does before it sleeps, took long enough for
// a paced byte to fall due: the byte arrives when the clock is read, and the wait ends with it
// instead of sleeping with nothing left to wake it.
void LateService()
{
    Clock += 5000;
}

TEST_F(RealTime, AByteThatFallsDueWhileTheOwnerIsServicedEndsTheIdleWait)
{
    PowerOnPaced(LateService);
    ReceiveOneByteOnItsInterrupt();
    ReleaseTimeSlice();
    EXPECT_EQ(ArrivalMicros, (std::vector<uint64_t>{1005000}));
    EXPECT_EQ(BlockedUntil, std::vector<uint64_t>{}) << "slept with the byte delivered";
}

TEST_F(RealTime, WithoutAClockTheMachineKeepsVirtualTime)
{
    MachineConfig config;
    config.RealTime = true;
    config.Directory = Directory;
    PowerOn(config, MachineHooks{});
    WaitMilliseconds(10);
    EXPECT_EQ(MachineMicros(), 10000u);
}
}  // namespace
