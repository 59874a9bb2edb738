// The machine's side of fused passes: when it says it is in the steady state of reception, how
// far that reaches, and what ends a run. (That fused passes leave everything as ordinary passes
// do is shown on the whole program, tests/control/both_ways_test.cpp.)
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/platform/powered_machine.h"

namespace {

constexpr uint8_t Com1Vector = 0x0C;
constexpr uint16_t Com1 = 0x3F8;
uint32_t HandlerCalls = 0;
uint16_t KeyCode = 0;

void ReceiveHandler()  // the driver's shape: one data read, then EOI
{
    ++HandlerCalls;
    PortIn(Com1);
    PortOut(0x20, 0x20);
}

class SteadyReceptionTest : public PoweredMachine {
protected:
    void SetUp() override
    {
        PoweredMachine::SetUp();
        HandlerCalls = 0;
        OpenCom1();
    }

    void OpenCom1()
    {
        DosSetInterruptVector(Com1Vector, ReceiveHandler);
        PortOut(Com1 + 3, 0x03);  // 8N1, DLAB clear
        PortOut(Com1 + 4, 0x0B);  // DTR, RTS, OUT2
        PortOut(Com1 + 1, 0x01);  // received data only
        PortOut(0x21, PortIn(0x21) & ~0x10);
        Deliver("0123456789");
    }

    void Deliver(const std::string& bytes)
    {
        LineDeliver(1, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }

    uint16_t Ask(uint16_t max = 64)
    {
        Asked.assign(max, 0);
        const uint16_t count = SteadyReception(ReceiveHandler, Asked.data(), max);
        Asked.resize(count);
        return count;
    }

    std::string AskedText() const { return std::string(Asked.begin(), Asked.end()); }

    std::vector<uint8_t> Asked;
};

TEST_F(SteadyReceptionTest, ReachesToTheLinesLastByteAndTheServicePass)
{
    EXPECT_EQ(Ask(), 9u) << "the last queued byte is taken by an ordinary pass";
    EXPECT_EQ(AskedText(), "012345678");
    EXPECT_EQ(Ask(4), 4u);

    // 1000 status calls taking 9 bytes and then finding the line empty: 23 more before the
    // 1024th, which services the owner.
    for (int i = 0; i < 1000; ++i) BiosKeyStatus(KeyCode);
    EXPECT_EQ(HandlerCalls, 10u);
    Deliver(std::string(100, 'x'));
    EXPECT_EQ(Ask(), 23u);
}

TEST_F(SteadyReceptionTest, PassesLeaveTheMachineAsOrdinaryPassesDo)
{
    ASSERT_EQ(Ask(), 9u);
    const uint32_t delivered = InterruptsDeliveredCount();
    ASSERT_TRUE(SteadyPasses(3));
    EXPECT_EQ(LineQueued(1), 7u);
    EXPECT_EQ(InspectUart(1).ReceiverBuffer, '2');
    EXPECT_EQ(InspectUart(1).LineStatus & 0x01, 0) << "no data waiting";
    EXPECT_EQ(InterruptsDeliveredCount(), delivered + 3);
    EXPECT_EQ(InspectPic().Request | InspectPic().InService, 0);
    EXPECT_EQ(HandlerCalls, 0u) << "the program carries out its own side";
    EXPECT_TRUE(SteadyPasses(6));
    EXPECT_FALSE(SteadyPasses(1)) << "beyond the answer";
    EXPECT_EQ(LineQueued(1), 1u);
    EXPECT_EQ(FusedPassCount(), 9u);
}

// What is done to a machine steady in reception; in the first test, without `Act`, a machine
// powered on with `Config` that is never steady at all.
struct Case {
    const char* Name;
    std::function<void()> Act;
    MachineConfig Config = {};
};

// Each state names the condition of the guard it breaks.
struct StateCase {
    const char* Name;
    FusionCondition Broken;
    std::function<void()> Act;
    MachineConfig Config = {};
};

TEST_F(SteadyReceptionTest, EveryOtherStateIsNotSteady)
{
    using enum FusionCondition;
    const StateCase cases[] = {
        {"transmitter interrupt enabled", Com1NotSteady, [] { PortOut(Com1 + 1, 0x03); }},
        {"OUT2 clear", Com1NotSteady, [] { PortOut(Com1 + 4, 0x03); }},
        {"loopback", Com1NotSteady, [] { PortOut(Com1 + 4, 0x1B); }},
        {"divisor latch access", Com1NotSteady, [] { PortOut(Com1 + 3, 0x83); }},
        {"IRQ4 masked", PicBusy, [] { PortOut(0x21, PortIn(0x21) | 0x10); }},
        {"another vector", VectorNotTheDriver, [] { DosSetInterruptVector(Com1Vector, nullptr); }},
        {"interrupts off", InterruptsOff, [] { DisableInterrupts(); }},
        {"a key waiting", KeyWaiting, [] { KeyboardPush(0x1E61); }},
        {"a shadow buffer", ShadowBuffer, [] { EnableShadowBuffer(0x9000, 0); }},
        {"fusion switched off", SwitchedOff, nullptr, {.Fusion = false}},
        {"a paced line", Com1Paced, nullptr, {.Paced = {true, false}}},
        {"COM2 unpaced too", Com2Unpaced, nullptr, {.ComPresent = {true, true}}},
    };
    for (const StateCase& c : cases) {
        PowerUp(c.Config);
        OpenCom1();
        if (c.Act) {
            ASSERT_EQ(Ask(), 9u);
            c.Act();
        }
        EXPECT_EQ(Ask(), 0u) << c.Name;
        EXPECT_STREQ(FusionConditionText(SteadyMachineCondition(ReceiveHandler)),
                     FusionConditionText(c.Broken))
            << c.Name;
    }
}

TEST_F(SteadyReceptionTest, AnyUseOfTheMachineButTheScreenEndsTheRun)
{
    const Case cases[] = {
        {"a port read", [] { PortIn(Com1 + 5); }},
        {"a port write", [] { PortOut(Com1 + 7, 0); }},
        {"a key", [] { KeyboardPush(0x1E61); }},
        {"a keyboard status call", [] { BiosKeyStatus(KeyCode); }},
        {"a vector set", [] { DosSetInterruptVector(0x60, nullptr); }},
        {"line input", [] { LineDeliver(1, reinterpret_cast<const uint8_t*>("z"), 1); }},
        {"machine time", [] { AdvanceMachineTime(MachineMicros() + 10); }},
        {"a wait", [] { WaitMilliseconds(1); }},
        {"the speaker", [] { SpeakerOn(880); }},
        {"a shadow buffer", [] { EnableShadowBuffer(0x9000, 0); }},
        {"a file written",
         [] {
             FileHandle file = 0;
             uint16_t moved = 0;
             FileCreate("WRITTEN", file);
             FileWrite(file, "x", 1, moved);
         }},
    };
    for (const Case& c : cases) {
        PowerUp(MachineConfig{});
        OpenCom1();
        ASSERT_EQ(Ask(), 9u);
        ASSERT_TRUE(SteadyPasses(1));
        PokeWord(0xB800, 0, 0x0741);  // the screen does not end it
        BiosSetCursorPosition(1, 1);
        ASSERT_TRUE(SteadyPasses(1)) << c.Name;
        c.Act();
        EXPECT_FALSE(SteadyPasses(1)) << c.Name;
    }
}

}  // namespace
