// Opening the line from the settings: the divisor latch for every speed, the line control byte
// for each format, and COM1 and COM2 with their interrupt vectors and PIC masks, on opening and
// on closing at the end of the program.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "headless/setup_image.h"
#include "keyboard/keyboard.h"
#include "platform/machine_testing.h"
#include "tests/support/headless.h"

namespace {

struct SpeedCase {
    uint16_t Speed;
    uint16_t Divisor;
};

const SpeedCase SpeedCases[] = {
    {50, 2304}, {75, 1536}, {110, 1047}, {150, 768}, {300, 384}, {600, 192}, {1200, 96},
    {1800, 64}, {2000, 58}, {2400, 48},  {4800, 24}, {9600, 12}, {19200, 6}, {38400, 3},
};

void PrintTo(const SpeedCase& c, std::ostream* os)
{
    *os << c.Speed << " bit/s";
}

class LineSpeed : public testing::TestWithParam<SpeedCase> {};

TEST_P(LineSpeed, ProgramsTheDivisorLatchAndClearsDlabAgain)
{
    Headless m(WithSetupFile(LineSettings(1, GetParam().Speed)));
    ASSERT_FALSE(m.Ended()) << m.Console();
    const UartRegisters uart = InspectUart(1);
    EXPECT_EQ(uart.Divisor, GetParam().Divisor);
    EXPECT_EQ(uart.LineControl, 0x03);  // 8N1, DLAB clear
}

INSTANTIATE_TEST_SUITE_P(EverySpeed, LineSpeed, testing::ValuesIn(SpeedCases),
                         [](const testing::TestParamInfo<SpeedCase>& info) {
                             return "Speed" + std::to_string(info.param.Speed);
                         });

struct FormatCase {
    const char* Name;
    const char* Parity;
    uint8_t DataBits;
    uint8_t StopBits;
    uint8_t LineControl;
};

const FormatCase FormatCases[] = {
    {"Even7Data1Stop", "EVEN", 7, 1, 0x1A},
    {"OddWithItsBlank7Data2Stop", "ODD ", 7, 2, 0x0E},
    {"None8Data1Stop", "NONE", 8, 1, 0x03},
    {"None6Data1Stop", "NONE", 6, 1, 0x01},
    {"None5DataTwoStopIsOneAndAHalf", "NONE", 5, 2, 0x04},
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.Name;
}

class LineFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(LineFormat, WritesTheLineControlByte)
{
    const FormatCase& c = GetParam();
    Headless m(WithSetupFile(LineSettings(1, 9600, c.Parity, c.DataBits, c.StopBits)));
    ASSERT_FALSE(m.Ended()) << m.Console();
    EXPECT_EQ(InspectUart(1).LineControl, c.LineControl);
    EXPECT_EQ(InspectUart(1).Divisor, 12);
}

INSTANTIATE_TEST_SUITE_P(Formats, LineFormat, testing::ValuesIn(FormatCases),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                             return std::string(info.param.Name);
                         });

struct PortCase {
    const char* Name;
    uint8_t ComPort;
    uint8_t Vector;
    uint8_t PicBit;  // the IRQ's bit in the IMR
};

const PortCase PortCases[] = {
    {"Com1OnIrq4", 1, 0x0C, 0x10},
    {"Com2OnIrq3", 2, 0x0B, 0x08},
};

void PrintTo(const PortCase& c, std::ostream* os)
{
    *os << c.Name;
}

class PortResources : public testing::TestWithParam<PortCase> {};

void PreviousHandler() {}

TEST_P(PortResources, AreTakenOnOpeningAndGivenBackAtTheEndWithDtrAndRtsStillAsserted)
{
    const PortCase& c = GetParam();
    HeadlessOptions options = WithSetupFile(LineSettings(c.ComPort, 2400));
    options.Com2Present = true;
    options.Start = false;
    Headless m(options);
    DosSetInterruptVector(c.Vector, PreviousHandler);
    const uint8_t maskBefore = InspectPic().Mask;
    ASSERT_NE(maskBefore & c.PicBit, 0) << "the IRQ is masked at power-on";

    m.Start();
    ASSERT_FALSE(m.Ended()) << m.Console();
    EXPECT_NE(DosGetInterruptVector(c.Vector), PreviousHandler);
    EXPECT_EQ(InspectPic().Mask, maskBefore & ~c.PicBit);
    const UartRegisters open = InspectUart(c.ComPort);
    EXPECT_EQ(open.InterruptEnable, 0x01);  // received data
    EXPECT_EQ(open.ModemControl, 0x0B);     // DTR, RTS, OUT2
    EXPECT_EQ(open.Divisor, 48);

    m.Press(KeyF10);
    m.RunUntilEnd();
    EXPECT_EQ(m.ExitCode(), 0);
    EXPECT_EQ(DosGetInterruptVector(c.Vector), PreviousHandler);
    EXPECT_EQ(InspectPic().Mask, maskBefore);
    const UartRegisters closed = InspectUart(c.ComPort);
    EXPECT_EQ(closed.ModemControl, 0x0B);
    EXPECT_EQ(closed.InterruptEnable, 0x01);
}

INSTANTIATE_TEST_SUITE_P(Ports, PortResources, testing::ValuesIn(PortCases),
                         [](const testing::TestParamInfo<PortCase>& info) {
                             return std::string(info.param.Name);
                         });

}  // namespace
