// Machine time and the waits: WaitMilliseconds, the key wait, the time-slice release, the
// keyboard buffer and the CGA status register that follows time.
#include "tests/platform/powered_machine.h"

namespace {
constexpr uint16_t KeyA = 0x1E61;
constexpr uint16_t KeyB = 0x3062;
constexpr uint64_t CharacterAt9600 = 1042;

std::vector<uint64_t> ArrivalMicros;
void Com1Interrupt()
{
    ArrivalMicros.push_back(MachineMicros());
    PortIn(0x3F8);
    PortOut(0x20, 0x20);
}

void Deliver(const std::string& bytes)
{
    LineDeliver(1, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool PushKeyA()
{
    return KeyboardPush(KeyA);
}

class Time : public PoweredMachine {
protected:
    void SetUp() override
    {
        PoweredMachine::SetUp();
        ArrivalMicros.clear();
    }
    // COM1 open with its interrupt handler, on a paced or unpaced line.
    void OpenCom1(bool paced)
    {
        MachineConfig config;
        config.Paced[0] = paced;
        PowerUp(config);
        DosSetInterruptVector(0x0C, Com1Interrupt);
        PortOut(0x3F9, 0x01);
        PortOut(0x3FC, 0x0B);
        PortOut(0x21, 0xA8);
    }
};

TEST_F(Time, AWaitMovesVirtualTimeByItsLength)
{
    WaitMilliseconds(125);
    EXPECT_EQ(MachineMicros(), 125000u);
    AdvanceMachineTime(100);  // never back
    EXPECT_EQ(MachineMicros(), 125000u);
    EXPECT_EQ(Hooked.Blocks, 0u);
}

TEST_F(Time, TheKeyWaitBlocksOnlyWhenNothingIsDue)
{
    KeyboardPush(KeyA);
    EXPECT_EQ(BiosReadKey(), KeyA);
    EXPECT_EQ(Hooked.Blocks, 0u);
    EXPECT_THROW(BiosReadKey(), MachineIdle);
    Hooked.OnBlock = PushKeyA;  // a key arrives while it waits
    EXPECT_EQ(BiosReadKey(), KeyA);
    EXPECT_GE(Hooked.Services, 1u);  // the owner is serviced before blocking
}

TEST_F(Time, PacedBytesArriveWhileTheKeyWaitWaits)
{
    OpenCom1(true);
    Deliver("AB");
    Hooked.OnBlock = PushKeyA;
    EXPECT_EQ(BiosReadKey(), KeyA);
    EXPECT_EQ(ArrivalMicros, (std::vector<uint64_t>{CharacterAt9600, 2 * CharacterAt9600}));
    EXPECT_EQ(Hooked.Blocks, 1u);  // only once the line had nothing more
}

TEST_F(Time, ReleaseTimeSliceReturnsAtOnceWhenSomethingWaits)
{
    OpenCom1(false);
    KeyboardPush(KeyA);
    ReleaseTimeSlice();  // a key waits
    BiosReadKey();
    Deliver("A");
    ReleaseTimeSlice();  // an unpaced byte the UART can take
    EXPECT_EQ(Hooked.Blocks, 0u);
    EXPECT_THROW(
        {
            uint16_t key;
            BiosKeyStatus(key);  // takes 'A'; the handler reads it
            ReleaseTimeSlice();
        },
        MachineIdle);
}

TEST_F(Time, ReleaseTimeSliceIdlesOverAByteNoOneCanTake)
{
    Deliver("AB");  // COM1 not opened: its buffer fills and stays full
    uint16_t key;
    BiosKeyStatus(key);
    EXPECT_THROW(ReleaseTimeSlice(), MachineIdle);
}

TEST_F(Time, ReleaseTimeSliceWaitsForThePacedByteAndReturnsAfterItsInterrupt)
{
    OpenCom1(true);
    Deliver("A");
    ReleaseTimeSlice();
    EXPECT_EQ(ArrivalMicros, (std::vector<uint64_t>{CharacterAt9600}));
    EXPECT_EQ(MachineMicros(), CharacterAt9600);
    EXPECT_EQ(Hooked.Blocks, 0u);
}

TEST_F(Time, TheOwnerIsServicedEveryServiceIntervalStatusCalls)
{
    uint16_t key;
    for (uint32_t i = 0; i < 3 * ServiceInterval; ++i) BiosKeyStatus(key);
    EXPECT_EQ(Hooked.Services, 3u);
}

TEST_F(Time, TheKeyboardBufferHoldsFifteenKeysInOrder)
{
    for (size_t i = 0; i < BiosKeyboardBufferKeys; ++i)
        EXPECT_TRUE(KeyboardPush(static_cast<uint16_t>(KeyA + i)));
    EXPECT_FALSE(KeyboardPush(KeyB));
    EXPECT_EQ(KeyboardWaiting(), 15u);
    uint16_t key = 0;
    EXPECT_TRUE(BiosKeyStatus(key));
    EXPECT_EQ(key, KeyA);
    EXPECT_EQ(KeyboardWaiting(), 15u);  // status only looks
    for (size_t i = 0; i < BiosKeyboardBufferKeys; ++i) EXPECT_EQ(BiosReadKey(), KeyA + i);
    EXPECT_FALSE(BiosKeyStatus(key));
}

struct RetraceCase {
    uint64_t Micros;  // the time the read sees
    uint8_t Status;
};

TEST_F(Time, TheCgaStatusFollowsMachineTime)
{
    const RetraceCase cases[] = {
        {1, 0x00},      // drawing
        {54, 0x01},     // horizontal retrace at the end of the first line
        {15432, 0x00},  // the last microsecond drawn
        {15433, 0x09},  // vertical retrace: the last 1,250 us of the frame
        {16682, 0x09},
        {16683, 0x00},  // the next frame
        {16683 + 15433, 0x09},
    };
    for (const RetraceCase& c : cases) {
        AdvanceMachineTime(c.Micros - 1);  // the read itself takes a microsecond
        EXPECT_EQ(PortIn(0x3DA), c.Status) << c.Micros;
        EXPECT_EQ(MachineMicros(), c.Micros);
    }
}

TEST_F(Time, TheModeControlSwitchesThePictureAndCountsItsSwitchesOff)
{
    PortOut(0x3D8, 0x25);  // video off
    EXPECT_FALSE(InspectDisplay().PictureOn);
    PortOut(0x3D8, 0x25);
    PortOut(0x3D8, 0x29);  // on again
    EXPECT_TRUE(InspectDisplay().PictureOn);
    PortOut(0x3D8, 0x21);
    EXPECT_EQ(CgaPictureOffCount(), 2u);
}

TEST_F(Time, AnMdaHasNoCgaRegisters)
{
    MachineConfig config;
    config.Adapter = AdapterKind::Mda;
    PowerUp(config);
    EXPECT_EQ(PortIn(0x3DA), 0xFF);
    PortOut(0x3D8, 0x25);
    EXPECT_TRUE(InspectDisplay().PictureOn);
    EXPECT_EQ(MachineMicros(), 0u);
}
}  // namespace
