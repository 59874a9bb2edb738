// The 8259 and the interrupt flag: delivery at interrupt windows, masking, the in-service rule
// and end of interrupt. Requests come from the UARTs, as in the program: a byte on an unpaced
// line is taken by the next keyboard status call and raises the UART's IRQ.
#include "platform/pc_hardware.h"
#include "tests/platform/powered_machine.h"

namespace {
constexpr uint16_t Com1 = 0x3F8;
constexpr uint16_t Com2 = 0x2F8;

std::vector<std::string> Events;
bool EndsInterrupt[8] = {true, true, true, true, true, true, true, true};

void Handle(uint8_t irq, uint16_t base)
{
    char byte = static_cast<char>(PortIn(base));
    Events.push_back("IRQ" + std::to_string(irq) + " " + byte + (InterruptFlag() ? " IF set" : ""));
    if (EndsInterrupt[irq]) PortOut(PicCommandPort, PicEndOfInterrupt);
}
void Com1Interrupt()
{
    Handle(4, Com1);
}
void Com2Interrupt()
{
    Handle(3, Com2);
}

void OpenUart(uint16_t base)
{
    PortOut(base + 3, 0x03);  // 8N1
    PortOut(base + 4, 0x0B);  // DTR, RTS, OUT2
    PortOut(base + 1, 0x01);  // received data interrupt
}

void Unmask(uint8_t irq)
{
    PortOut(PicDataPort, PortIn(PicDataPort) & ~(1 << irq));
}

// A byte on the line, taken by a keyboard status call (whose end is an interrupt window).
void Receive(uint8_t com, char byte)
{
    LineDeliver(com, reinterpret_cast<const uint8_t*>(&byte), 1);
    uint16_t key = 0;
    BiosKeyStatus(key);
}

class Interrupts : public PoweredMachine {
protected:
    void SetUp() override
    {
        PoweredMachine::SetUp();
        Reset();
    }
    // Both UARTs present and open, their handlers installed, nothing unmasked yet.
    void Reset()
    {
        MachineConfig config;
        config.ComPresent[1] = true;
        PowerUp(config);
        Events.clear();
        for (bool& ends : EndsInterrupt) ends = true;
        DosSetInterruptVector(0x0C, Com1Interrupt);
        DosSetInterruptVector(0x0B, Com2Interrupt);
        OpenUart(Com1);
        OpenUart(Com2);
    }
};

TEST_F(Interrupts, PowerOnMasksTheSerialIrqsAndSetsTheFlag)
{
    PicRegisters pic = InspectPic();
    EXPECT_EQ(pic.Mask, 0xB8);
    EXPECT_EQ(pic.Request, 0);
    EXPECT_EQ(pic.InService, 0);
    EXPECT_TRUE(InterruptFlag());
}

TEST_F(Interrupts, ARequestIsDeliveredWithTheFlagClearAndEndsWithEoi)
{
    Unmask(4);
    Receive(1, 'A');
    EXPECT_EQ(Events, (std::vector<std::string>{"IRQ4 A"}));
    EXPECT_TRUE(InterruptFlag());
    EXPECT_EQ(InspectPic().Request, 0);
    EXPECT_EQ(InspectPic().InService, 0);
}

TEST_F(Interrupts, AMaskedRequestWaitsUntilUnmasked)
{
    Receive(1, 'A');
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ(InspectPic().Request, 0x10);
    Unmask(4);  // the OUT's own window
    EXPECT_EQ(Events, (std::vector<std::string>{"IRQ4 A"}));
}

TEST_F(Interrupts, NoWindowOpensWhileTheFlagIsClearUntilEnableInterrupts)
{
    Unmask(4);
    DisableInterrupts();
    Receive(1, 'A');
    PeekByte(0xB800, 0);
    EXPECT_TRUE(Events.empty());
    EnableInterrupts();
    EXPECT_EQ(Events, (std::vector<std::string>{"IRQ4 A"}));
}

TEST_F(Interrupts, PendingRequestsAreDeliveredHighestPriorityFirst)
{
    Unmask(3);
    Unmask(4);
    DisableInterrupts();
    Receive(1, 'A');
    Receive(2, 'B');
    EnableInterrupts();
    EXPECT_EQ(Events, (std::vector<std::string>{"IRQ3 B", "IRQ4 A"}));
}

struct InServiceCase {
    const char* Name;
    uint8_t FirstCom;   // its handler does not send EOI
    uint8_t SecondCom;  // requested while the first is in service
    bool Nested;        // delivered at once, inside the first's service
};

const InServiceCase InServiceCases[] = {
    {"a higher-priority request interrupts a lower one in service", 1, 2, true},
    {"a lower-priority request waits for the EOI", 2, 1, false},
    {"an equal-priority request waits for the EOI", 1, 1, false},
};

TEST_F(Interrupts, InServiceRule)
{
    for (const InServiceCase& c : InServiceCases) {
        SCOPED_TRACE(c.Name);
        Reset();
        Unmask(3);
        Unmask(4);
        uint8_t firstIrq = c.FirstCom == 1 ? 4 : 3;
        EndsInterrupt[firstIrq] = false;
        Receive(c.FirstCom, 'A');
        EXPECT_EQ(InspectPic().InService, 1 << firstIrq);
        EndsInterrupt[firstIrq] = true;
        Receive(c.SecondCom, 'B');
        EXPECT_EQ(Events.size(), c.Nested ? 2u : 1u);
        PortOut(PicCommandPort, PicEndOfInterrupt);  // the first's EOI, late
        ASSERT_EQ(Events.size(), 2u);
        EXPECT_EQ(Events[1].substr(5), "B");
        EXPECT_EQ(InspectPic().InService, 0);
    }
}

TEST_F(Interrupts, NonSpecificEoiEndsTheHighestPriorityInService)
{
    Unmask(3);
    Unmask(4);
    EndsInterrupt[3] = EndsInterrupt[4] = false;
    Receive(1, 'A');
    Receive(2, 'B');
    EXPECT_EQ(InspectPic().InService, 0x18);
    PortOut(PicCommandPort, PicEndOfInterrupt);
    EXPECT_EQ(InspectPic().InService, 0x10);
    PortOut(PicCommandPort, 0x64);  // specific EOI, level 4
    EXPECT_EQ(InspectPic().InService, 0x00);
}

TEST_F(Interrupts, TheBiosHandlerOfAnUnclaimedIrqSendsEoi)
{
    PowerUp(MachineConfig{});
    EXPECT_NE(DosGetInterruptVector(0x0C), nullptr);
    OpenUart(Com1);
    Unmask(4);
    Receive(1, 'A');
    EXPECT_EQ(InspectPic().InService, 0);
    EXPECT_EQ(InspectPic().Request, 0);
}

TEST_F(Interrupts, AByteReadByPollingWithdrawsItsRequest)
{
    Receive(1, 'A');
    EXPECT_EQ(InspectPic().Request, 0x10);
    EXPECT_EQ(PortIn(Com1), 'A');
    EXPECT_EQ(InspectPic().Request, 0);
    Unmask(4);
    EXPECT_TRUE(Events.empty());
}

TEST_F(Interrupts, TheVectorTableHoldsWhatWasSet)
{
    InterruptRoutine before = DosGetInterruptVector(0x0C);
    DosSetInterruptVector(0x0C, Com2Interrupt);
    EXPECT_EQ(DosGetInterruptVector(0x0C), Com2Interrupt);
    DosSetInterruptVector(0x0C, before);
    EXPECT_EQ(DosGetInterruptVector(0x0C), before);
}
}  // namespace
