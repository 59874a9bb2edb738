// Start-up as the user meets it: the settings a start without a setup file leaves, the display
// switched out of a graphics mode, and a line that cannot be opened ending the start with its
// message and the port given back.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/base.h"
#include "headless/setup_image.h"
#include "platform/machine_testing.h"
#include "tests/support/headless.h"

namespace {

TEST(StartUp, WithoutSetupFileUsesTheDefaultsAndOpensCom1At2400With8N1)
{
    HeadlessOptions options;
    options.ScreenAttribute = 0x1E;  // yellow on blue under the prompt's cursor
    Headless m(options);
    ASSERT_FALSE(m.Ended()) << m.Console();
    EXPECT_FALSE(Startup.SetupLoaded);

    const SetupRecordFields& r = SetupRecord;
    EXPECT_EQ(r.ComPort, 1);
    EXPECT_EQ(r.BaudRate, 2400);
    EXPECT_EQ(r.Parity.Length, 4);
    EXPECT_EQ(std::string(r.Parity.Chars.data(), 5), std::string("NONE\0", 5));
    EXPECT_EQ(r.DataBits, 8);
    EXPECT_EQ(r.StopBits, 1);
    EXPECT_EQ(r.ForegroundColor, 0x0E);
    EXPECT_EQ(r.BackgroundColor, 0x01);
    EXPECT_EQ(r.SnowCheck, 0);  // a VGA
    EXPECT_EQ(r.OriginMode, 0);
    EXPECT_EQ(r.InsertMode, 0);
    EXPECT_EQ(r.AutoWrap, 0);
    EXPECT_EQ(r.NewLineMode, 0);
    EXPECT_EQ(r.CursorVisible, 1);
    EXPECT_EQ(r.ScreenReverse, 0);
    EXPECT_EQ(r.Logging, 0);
    EXPECT_EQ(r.ScreenWidth, 80);
    EXPECT_EQ(r.BackspaceCode, 0);
    EXPECT_EQ(r.KeyClick, 0);
    EXPECT_EQ(r.KeypadApplication, 0);

    const UartRegisters uart = InspectUart(1);
    EXPECT_EQ(uart.Divisor, 48);
    EXPECT_EQ(uart.LineControl, 0x03);
    EXPECT_EQ(uart.ModemControl, 0x0B);
    EXPECT_EQ(uart.InterruptEnable, 0x01);
    EXPECT_EQ(InspectPic().Mask & 0x10, 0);  // IRQ4 unmasked
}

struct ModeCase {
    const char* Name;
    AdapterKind Adapter;
    uint8_t ModeBefore;
    uint8_t ModeAfter;
};

const ModeCase ModeCases[] = {
    {"ColourTextStays", AdapterKind::Vga, 3, 3},
    {"FortyColumnTextStays", AdapterKind::Vga, 1, 1},
    {"MonochromeTextStays", AdapterKind::Mda, 7, 7},
    {"CgaGraphicsBecomesColourText", AdapterKind::Cga, 4, 3},
    {"VgaGraphicsBecomesColourText", AdapterKind::Vga, 0x13, 3},
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.Name;
}

class StartUpDisplay : public testing::TestWithParam<ModeCase> {};

TEST_P(StartUpDisplay, FindsATextMode)
{
    HeadlessOptions options;
    options.Adapter = GetParam().Adapter;
    options.VideoMode = GetParam().ModeBefore;
    Headless m(options);
    ASSERT_FALSE(m.Ended()) << m.Console();
    EXPECT_EQ(InspectDisplay().Mode, GetParam().ModeAfter);
}

INSTANTIATE_TEST_SUITE_P(Modes, StartUpDisplay, testing::ValuesIn(ModeCases),
                         [](const testing::TestParamInfo<ModeCase>& info) {
                             return std::string(info.param.Name);
                         });

struct UnopenableCase {
    const char* Name;
    uint8_t ComPort;
    uint16_t BaudRate;
    uint8_t ModemControlAfter;  // a refused speed opens the port all the same
};

const UnopenableCase UnopenableCases[] = {
    {"PortThreeTouchesNoUart", 3, 2400, 0x00},
    {"SpeedWithNoDivisorIsOpenedAndReleased", 1, 2401, 0x0B},
};

void PrintTo(const UnopenableCase& c, std::ostream* os)
{
    *os << c.Name;
}

class UnopenableLine : public testing::TestWithParam<UnopenableCase> {};

void PreviousHandler() {}

// An exit step registered before the program's own: every way out must still reach it.
ExitStep StepBelowEarlier = nullptr;
bool EarlierStepRan = false;
void EarlierExitStep()
{
    EarlierStepRan = true;
    StepBelowEarlier();
}

TEST_P(UnopenableLine, EndsStartUpWithItsMessageAndGivesThePortBack)
{
    HeadlessOptions options = WithSetupFile(LineSettings(GetParam().ComPort, GetParam().BaudRate));
    options.Start = false;
    Headless m(options);
    DosSetInterruptVector(0x0C, PreviousHandler);
    StepBelowEarlier = RegisterExitStep(EarlierExitStep);
    const uint8_t maskBefore = InspectPic().Mask;
    const uint16_t divisorBefore = InspectUart(1).Divisor;

    m.Start();
    ASSERT_TRUE(m.Ended());
    EXPECT_EQ(m.ExitCode(), 1);
    EXPECT_EQ(m.Console(), "\r\ncould not open com port\r\n");
    EXPECT_TRUE(EarlierStepRan);
    EXPECT_EQ(InspectPic().Mask, maskBefore);
    EXPECT_EQ(DosGetInterruptVector(0x0C), PreviousHandler);
    EXPECT_EQ(InspectUart(1).Divisor, divisorBefore);  // a refused speed leaves the divisor
    EXPECT_EQ(InspectUart(1).ModemControl, GetParam().ModemControlAfter);
}

INSTANTIATE_TEST_SUITE_P(Settings, UnopenableLine, testing::ValuesIn(UnopenableCases),
                         [](const testing::TestParamInfo<UnopenableCase>& info) {
                             return std::string(info.param.Name);
                         });

}  // namespace
