// The 8250/16450 UARTs and their lines: registers and DLAB, the character time, OUT2 gating,
// overrun, absent UARTs, and the unpaced and paced lines.
#include "tests/platform/powered_machine.h"

namespace {
constexpr uint16_t Data = 0x3F8;  // COM1 registers
constexpr uint16_t InterruptEnable = 0x3F9;
constexpr uint16_t InterruptId = 0x3FA;
constexpr uint16_t LineControl = 0x3FB;
constexpr uint16_t ModemControl = 0x3FC;
constexpr uint16_t LineStatus = 0x3FD;
constexpr uint16_t ModemStatus = 0x3FE;
constexpr uint64_t CharacterAt9600 = 1042;  // 10 bits at 115200/12 bit/s, rounded up

std::vector<uint64_t> ArrivalMicros;
void RecordArrival()
{
    ArrivalMicros.push_back(MachineMicros());
    PortIn(Data);
    PortOut(0x20, 0x20);
}

void Deliver(const std::string& bytes, uint8_t com = 1)
{
    LineDeliver(com, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string TakeSent(uint8_t com = 1)
{
    std::string sent(LineSentWaiting(com), '\0');
    LineTakeSent(com, reinterpret_cast<uint8_t*>(sent.data()), sent.size());
    return sent;
}

bool StatusCall()
{
    uint16_t key = 0;
    return BiosKeyStatus(key);
}

class Uarts : public PoweredMachine {
protected:
    void Paced()
    {
        MachineConfig config;
        config.Paced[0] = true;
        PowerUp(config);
    }
};

TEST_F(Uarts, TheDivisorLatchIsReachedWithDlabSet)
{
    PortOut(LineControl, 0x83);
    PortOut(Data, 0x30);
    PortOut(InterruptEnable, 0x00);
    EXPECT_EQ(PortIn(Data), 0x30);
    EXPECT_EQ(PortIn(InterruptEnable), 0x00);
    PortOut(LineControl, 0x03);
    PortOut(InterruptEnable, 0x01);  // IER now, not DLM
    UartRegisters uart = InspectUart(1);
    EXPECT_EQ(uart.Divisor, 48);
    EXPECT_EQ(uart.InterruptEnable, 0x01);
    EXPECT_EQ(uart.LineControl, 0x03);
    // LCR twice, DLL once (DLM was 00h already): the owner hears of every change.
    EXPECT_EQ(Hooked.LineProgrammed, (std::vector<uint8_t>{1, 1, 1}));
}

struct FormatCase {
    uint16_t Divisor;
    uint8_t Lcr;
    uint64_t Micros;
};

TEST_F(Uarts, CharacterTimeCountsStartDataParityAndStopBits)
{
    const FormatCase cases[] = {
        {48, 0x03, 4167},     // 2400 8N1: 10 bits
        {3, 0x03, 261},       // 38400 8N1
        {12, 0x1A, 1042},     // 9600 7E1: 10 bits
        {1047, 0x0E, 99974},  // 110 7O2: 11 bits
        {12, 0x04, 782},      // 9600 5N2: 1.5 stop bits, 7.5 bits
        {12, 0x07, 1146},     // 9600 8N2: 11 bits
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.Divisor);
        PortOut(LineControl, 0x80);
        PortOut(Data, c.Divisor & 0xFF);
        PortOut(InterruptEnable, c.Divisor >> 8);
        PortOut(LineControl, c.Lcr);
        EXPECT_EQ(CharacterTimeMicros(1), c.Micros);
    }
}

// A cable with a speed of its own (the host's line at 115200 or more while the program set
// 2400 or 9600): characters are timed at the cable's speed in the UART's format, rounded down,
// and bytes arrive that far apart.
TEST_F(Uarts, ACableOfItsOwnSpeedTimesCharactersAtThatSpeed)
{
    const struct {
        uint32_t LineBaud;
        uint16_t Divisor;
        uint8_t Lcr;
        uint64_t Micros;
    } cases[] = {
        {115200, 48, 0x03, 86},   // 8N1 at 115200 while the divisor says 2400: 86.8 us
        {115200, 12, 0x07, 95},   // 8N2: 11 bits
        {230400, 12, 0x1A, 43},   // 7E1: 10 bits
        {3000000, 48, 0x03, 3},   // 3.33 us
        {20000000, 48, 0x00, 1},  // never less than a microsecond
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.LineBaud);
        MachineConfig config;
        config.Paced[0] = true;
        config.LineBaud[0] = c.LineBaud;
        PowerUp(config);
        PortOut(LineControl, 0x80);
        PortOut(Data, c.Divisor & 0xFF);
        PortOut(InterruptEnable, c.Divisor >> 8);
        PortOut(LineControl, c.Lcr);
        EXPECT_EQ(CharacterTimeMicros(1), c.Micros);
        DosSetInterruptVector(0x0C, RecordArrival);
        PortOut(0x21, 0xA8);
        PortOut(InterruptEnable, 0x01);
        PortOut(ModemControl, 0x0B);
        ArrivalMicros.clear();
        const uint64_t start = MachineMicros();
        Deliver("ABC");
        WaitMilliseconds(1);
        EXPECT_EQ(ArrivalMicros, (std::vector<uint64_t>{start + c.Micros, start + 2 * c.Micros,
                                                        start + 3 * c.Micros}));
    }
    ArrivalMicros.clear();
}

TEST_F(Uarts, TheInterruptReachesThePicOnlyWithOut2)
{
    DosSetInterruptVector(0x0C, RecordArrival);
    PortOut(0x21, 0xA8);  // IRQ4 unmasked
    PortOut(InterruptEnable, 0x01);
    PortOut(ModemControl, 0x03);  // DTR, RTS
    Deliver("A");
    StatusCall();
    EXPECT_EQ(PortIn(InterruptId), 0x04);  // received data available
    EXPECT_EQ(InspectPic().Request, 0);
    EXPECT_TRUE(ArrivalMicros.empty());
    PortOut(ModemControl, 0x0B);  // and OUT2
    EXPECT_EQ(ArrivalMicros.size(), 1u);
    EXPECT_EQ(PortIn(InterruptId), 0x01);  // nothing pending
}

TEST_F(Uarts, APacedByteArrivingBeforeTheLastWasReadOverrunsIt)
{
    Paced();
    Deliver("ABC");
    AdvanceMachineTime(3 * CharacterAt9600);
    EXPECT_EQ(InspectUart(1).Overruns, 2u);
    EXPECT_EQ(PortIn(LineStatus), 0x63);  // DR, OE, THRE, TEMT
    EXPECT_EQ(PortIn(LineStatus), 0x61);  // reading LSR cleared OE
    EXPECT_EQ(PortIn(Data), 'C');
    EXPECT_EQ(InspectUart(1).LineStatus & 0x01, 0);
}

TEST_F(Uarts, AnAbsentUartReadsFFhEverywhereAndIgnoresWrites)
{
    // COM2 is absent at power-on.
    for (uint16_t port = 0x2F8; port <= 0x2FF; ++port) PortOut(port, 0x00);
    for (uint16_t port = 0x2F8; port <= 0x2FF; ++port) EXPECT_EQ(PortIn(port), 0xFF) << port;
    EXPECT_FALSE(InspectUart(2).Present);
    EXPECT_EQ(InspectUart(2).LineControl, 0x03);
    Deliver("A", 2);
    StatusCall();
    EXPECT_EQ(LineQueued(2), 1u);
}

TEST_F(Uarts, AnAddressWithNoDeviceReadsFFh)
{
    for (uint16_t port : {0x22, 0x378, 0x3BA, 0x3D9, 0x2E8}) EXPECT_EQ(PortIn(port), 0xFF) << port;
}

TEST_F(Uarts, UnpacedTheUartTakesOneByteAStatusCallWhileItsBufferIsEmpty)
{
    Deliver("AB");
    StatusCall();
    EXPECT_EQ(LineQueued(1), 1u);
    StatusCall();  // 'A' not read yet: 'B' waits on the line
    EXPECT_EQ(LineQueued(1), 1u);
    EXPECT_EQ(InspectUart(1).Overruns, 0u);
    EXPECT_EQ(PortIn(Data), 'A');
    StatusCall();
    EXPECT_EQ(PortIn(Data), 'B');
    EXPECT_TRUE(Hooked.NeedLineInput.empty());
    StatusCall();  // the queue is empty: the owner is asked for more
    EXPECT_EQ(Hooked.NeedLineInput, (std::vector<uint8_t>{1}));
    EXPECT_EQ(MachineMicros(), 0u);  // status calls do not move time
}

TEST_F(Uarts, UnpacedATransmittedByteIsSentAtOnce)
{
    PortOut(Data, 'x');
    PortOut(Data, 'y');
    EXPECT_EQ(InspectUart(1).LineStatus & 0x60, 0x60);
    EXPECT_EQ(TakeSent(), "xy");
    EXPECT_EQ(LineSentWaiting(1), 0u);
}

// A far end that takes nothing: the data past the limit is lost, XON and XOFF are not, and the
// owner knows the last of them as soon as it is transmitted; past the reserve the newest takes
// the last one's place.
TEST_F(Uarts, XonAndXoffAreKeptWhenTheLineBufferIsFull)
{
    EXPECT_EQ(LineFlowControlSent(1), 0);
    for (size_t i = 0; i < LineSentLimit + 3; ++i) PortOut(Data, 'r');
    PortOut(Data, 0x13);
    EXPECT_EQ(LineFlowControlSent(1), 0x13);
    PortOut(Data, 'r');
    PortOut(Data, 0x11);
    EXPECT_EQ(LineFlowControlSent(1), 0x11);
    EXPECT_EQ(LineSentWaiting(1), LineSentLimit + 2);
    EXPECT_EQ(LineSentDropped(1), 4u);
    for (size_t i = 0; i < FlowControlReserve; ++i) PortOut(Data, i % 2 ? 0x11 : 0x13);
    EXPECT_EQ(LineSentWaiting(1), LineSentLimit + FlowControlReserve);
    const std::string sent = TakeSent();
    EXPECT_EQ(sent.substr(LineSentLimit, 3), "\x13\x11\x13");
    EXPECT_EQ(sent.back(), 0x11) << "the newest in the last one's place";
    EXPECT_EQ(sent.find_first_not_of('r'), LineSentLimit);
}

TEST_F(Uarts, PacedBytesArriveOneCharacterTimeApart)
{
    Paced();
    Deliver("AB");
    AdvanceMachineTime(CharacterAt9600 - 1);
    EXPECT_EQ(InspectUart(1).LineStatus & 0x01, 0);
    AdvanceMachineTime(CharacterAt9600);
    EXPECT_EQ(PortIn(Data), 'A');
    AdvanceMachineTime(2 * CharacterAt9600 - 1);
    EXPECT_EQ(InspectUart(1).LineStatus & 0x01, 0);
    EXPECT_TRUE(Hooked.NeedLineInput.empty());
    AdvanceMachineTime(2 * CharacterAt9600);
    EXPECT_EQ(PortIn(Data), 'B');
    EXPECT_EQ(Hooked.NeedLineInput, (std::vector<uint8_t>{1}));  // its queue ran empty
    // A byte queued later is counted from when it was queued.
    AdvanceMachineTime(10000);
    Deliver("C");
    AdvanceMachineTime(10000 + CharacterAt9600 - 1);
    EXPECT_EQ(InspectUart(1).LineStatus & 0x01, 0);
    AdvanceMachineTime(10000 + CharacterAt9600);
    EXPECT_EQ(PortIn(Data), 'C');
}

TEST_F(Uarts, PacedBytesKeepArrivingDuringAWait)
{
    Paced();
    DosSetInterruptVector(0x0C, RecordArrival);
    PortOut(0x21, 0xA8);
    PortOut(InterruptEnable, 0x01);
    PortOut(ModemControl, 0x0B);
    ArrivalMicros.clear();
    Deliver("ABC");
    WaitMilliseconds(5);
    EXPECT_EQ(ArrivalMicros, (std::vector<uint64_t>{1042, 2084, 3126}));
    EXPECT_EQ(MachineMicros(), 5000u);
}

TEST_F(Uarts, PacedATransmittedByteHoldsTheTransmitterForOneCharacterTime)
{
    Paced();
    PortOut(Data, 'x');
    EXPECT_EQ(InspectUart(1).LineStatus & 0x60, 0);
    EXPECT_EQ(LineSentWaiting(1), 0u);
    PortOut(Data, 'y');  // written while busy: replaces 'x'
    AdvanceMachineTime(CharacterAt9600);
    EXPECT_EQ(InspectUart(1).LineStatus & 0x60, 0x60);
    EXPECT_EQ(TakeSent(), "y");
}

// Whatever kind of line the bytes come from (a program or a socket sends eight bits), the UART
// keeps only its word length's bits of what it receives and of what it sends.
TEST_F(Uarts, OnlyTheWordLengthsBitsAreReceivedAndSent)
{
    struct WordLength {
        uint8_t LineControl;
        uint8_t Received;  // of C1h
        uint8_t Sent;      // of FFh
    };
    for (bool paced : {false, true}) {
        for (WordLength w : {WordLength{0x03, 0xC1, 0xFF}, WordLength{0x1A, 0x41, 0x7F},
                             WordLength{0x01, 0x01, 0x3F}, WordLength{0x04, 0x01, 0x1F}}) {
            SCOPED_TRACE(testing::Message() << "LCR " << std::hex << int(w.LineControl)
                                            << (paced ? " paced" : " unpaced"));
            if (paced) Paced();
            PortOut(LineControl, w.LineControl);
            Deliver("\xC1");
            if (paced)
                AdvanceMachineTime(MachineMicros() + 4 * CharacterAt9600);
            else
                StatusCall();
            EXPECT_EQ(PortIn(Data), w.Received);
            PortOut(Data, 0xFF);
            if (paced) AdvanceMachineTime(MachineMicros() + 4 * CharacterAt9600);
            EXPECT_EQ(TakeSent(), std::string(1, static_cast<char>(w.Sent)));
        }
    }
}

TEST_F(Uarts, PollingTheLineStatusIsWaiting)
{
    for (int i = 0; i < 10; ++i) PortIn(LineStatus);
    EXPECT_EQ(MachineMicros(), 10u);
}

TEST_F(Uarts, LoopbackReturnsTransmittedBytesAndModemLines)
{
    PortOut(ModemControl, 0x13);  // LOOP, DTR, RTS
    PortOut(Data, 'z');
    EXPECT_EQ(PortIn(Data), 'z');
    EXPECT_EQ(LineSentWaiting(1), 0u);
    EXPECT_EQ(PortIn(ModemStatus), 0x30);  // CTS, DSR
    PortOut(ModemControl, 0x03);
    EXPECT_EQ(PortIn(ModemStatus), 0xB0);  // CTS, DSR, DCD from the far end
}
}  // namespace
