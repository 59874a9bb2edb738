// A serial device programmed from the UART's registers, checked on a real pseudo-terminal pair:
// the slave is programmed as if it were the device and read back with tcgetattr (and TCGETS2,
// through DeviceBaud, for a speed outside the standard ones). What a pseudo-terminal cannot keep
// (the modem lines, the character size, parity enable) is checked in the computed values.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "host/lines/com_lines.h"
#include "tests/support/pseudo_terminal.h"

namespace {

UartRegisters Uart(uint16_t divisor, uint8_t lineControl, uint8_t modemControl = 0x0B)
{
    UartRegisters uart;
    uart.Present = true;
    uart.Divisor = divisor;
    uart.LineControl = lineControl;
    uart.ModemControl = modemControl;
    return uart;
}

struct SpeedCase {
    uint16_t Divisor;
    uint32_t Baud;
    speed_t Standard;  // B0: no standard termios speed, set through BOTHER
};

const SpeedCase SpeedCases[] = {
    {2304, 50, B50},   {1536, 75, B75},   {1047, 110, B110},  {768, 150, B150},   {384, 300, B300},
    {192, 600, B600},  {96, 1200, B1200}, {64, 1800, B1800},  {58, 2000, B0},     {48, 2400, B2400},
    {24, 4800, B4800}, {12, 9600, B9600}, {6, 19200, B19200}, {3, 38400, B38400},
};

TEST(SerialDevice, EveryUartSpeedProgramsTheDevice)
{
    PseudoTerminal pty;  // its slave stands for the serial device
    ASSERT_TRUE(pty.Open());
    for (const SpeedCase& c : SpeedCases) {
        SerialSettings settings = SerialSettingsFor(Uart(c.Divisor, 0x03));
        EXPECT_EQ(settings.Baud, c.Baud) << "divisor " << c.Divisor;
        uint32_t applied = 0;
        ASSERT_TRUE(ApplyLineFormat(pty.Slave, settings, applied)) << c.Baud;
        EXPECT_EQ(applied, c.Baud);
        EXPECT_EQ(DeviceBaud(pty.Slave), c.Baud);
        if (c.Standard != B0) {
            termios modes{};
            ASSERT_EQ(tcgetattr(pty.Slave, &modes), 0);
            EXPECT_EQ(cfgetospeed(&modes), c.Standard) << c.Baud;
            EXPECT_EQ(cfgetispeed(&modes), c.Standard) << c.Baud;
        }
    }
}

TEST(SerialDevice, DivisorOutsideTheTableGivesItsOwnSpeed)
{
    EXPECT_EQ(SerialSettingsFor(Uart(1, 0x03)).Baud, 115200u);
    EXPECT_EQ(SerialSettingsFor(Uart(7, 0x03)).Baud, 16457u);
    EXPECT_EQ(SerialSettingsFor(Uart(0, 0x03)).Baud, 0u);  // speed left alone
    EXPECT_EQ(NearestStandardBaud(2000), 1800u);
    EXPECT_EQ(NearestStandardBaud(16457), 19200u);
}

struct FormatCase {
    uint8_t LineControl;
    tcflag_t Size;
    tcflag_t Parity;  // PARENB PARODD CMSPAR as set
    bool TwoStopBits;
};

const FormatCase FormatCases[] = {
    {0x03, CS8, 0, false},                         // 8N1
    {0x1A, CS7, PARENB, false},                    // 7E1
    {0x0E, CS7, PARENB | PARODD, true},            // 7O2
    {0x00, CS5, 0, false},                         // 5N1
    {0x04, CS5, 0, true},                          // 5N1.5
    {0x01, CS6, 0, false},                         // 6N1
    {0x2B, CS8, PARENB | PARODD | CMSPAR, false},  // 8M1
    {0x3B, CS8, PARENB | CMSPAR, false},           // 8S1
};

TEST(SerialDevice, LineControlGivesDataBitsParityAndStopBitsInRawMode)
{
    PseudoTerminal pty;  // its slave stands for the serial device
    ASSERT_TRUE(pty.Open());
    for (const FormatCase& c : FormatCases) {
        uint32_t applied = 0;
        ASSERT_TRUE(
            ApplyLineFormat(pty.Slave, SerialSettingsFor(Uart(48, c.LineControl)), applied));
        termios modes{};
        ASSERT_EQ(tcgetattr(pty.Slave, &modes), 0);
        SCOPED_TRACE(testing::Message() << "LCR " << std::hex << int(c.LineControl));
        SerialSettings settings = SerialSettingsFor(Uart(48, c.LineControl));
        EXPECT_EQ(LineFormatFlags(settings), c.Size | c.Parity | (c.TwoStopBits ? CSTOPB : 0));
        // A pseudo-terminal keeps CS8 and no parity enable whatever it is given; the rest of
        // the format it keeps.
        EXPECT_EQ(modes.c_cflag & (PARODD | CMSPAR), c.Parity & (PARODD | CMSPAR));
        EXPECT_EQ((modes.c_cflag & CSTOPB) != 0, c.TwoStopBits);
        EXPECT_TRUE(modes.c_cflag & CLOCAL);
        EXPECT_TRUE(modes.c_cflag & CREAD);
        EXPECT_FALSE(modes.c_cflag & CRTSCTS);
        EXPECT_FALSE(modes.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
        EXPECT_FALSE(modes.c_iflag & (IXON | IXOFF | ICRNL | INPCK | ISTRIP));
        EXPECT_FALSE(modes.c_oflag & OPOST);
        EXPECT_EQ(cfgetospeed(&modes), static_cast<speed_t>(B2400));
    }
}

TEST(SerialDevice, ModemControlGivesDtrAndRtsAndLineControlTheBreak)
{
    struct {
        uint8_t ModemControl;
        bool Dtr, Rts;
    } cases[] = {{0x0B, true, true},
                 {0x00, false, false},
                 {0x01, true, false},
                 {0x02, false, true},
                 {0x08, false, false}};
    for (const auto& c : cases) {
        SerialSettings s = SerialSettingsFor(Uart(12, 0x03, c.ModemControl));
        EXPECT_EQ(s.Dtr, c.Dtr) << int(c.ModemControl);
        EXPECT_EQ(s.Rts, c.Rts) << int(c.ModemControl);
    }
    EXPECT_TRUE(SerialSettingsFor(Uart(12, 0x43)).Break);
    EXPECT_FALSE(SerialSettingsFor(Uart(12, 0x03)).Break);
}

TEST(SerialDevice, OriginalSettingsComeBackWithoutHangUpOnClose)
{
    PseudoTerminal pty;  // its slave stands for the serial device
    ASSERT_TRUE(pty.Open());
    termios before{};
    ASSERT_EQ(tcgetattr(pty.Slave, &before), 0);
    before.c_cflag |= HUPCL;
    cfsetospeed(&before, B9600);
    cfsetispeed(&before, B9600);
    ASSERT_EQ(tcsetattr(pty.Slave, TCSANOW, &before), 0);
    KeptTermios kept;
    ASSERT_TRUE(SaveDeviceTermios(pty.Slave, kept));
    uint32_t applied = 0;
    ASSERT_TRUE(ApplyLineFormat(pty.Slave, SerialSettingsFor(Uart(58, 0x1A)), applied));
    RestoreDeviceTermios(pty.Slave, kept);
    termios after{};
    ASSERT_EQ(tcgetattr(pty.Slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag & ~HUPCL);
    EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B9600));
}

TEST(SerialDevice, SecondExclusiveOpenIsRefused)
{
    PseudoTerminal pty;  // its slave stands for the serial device
    ASSERT_TRUE(pty.Open());
    DeviceOpenResult first = DeviceOpenResult::Failed;
    int fd = OpenDeviceExclusive(pty.SlavePath, first);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(first, DeviceOpenResult::Ok);
    DeviceOpenResult second = DeviceOpenResult::Ok;
    EXPECT_LT(OpenDeviceExclusive(pty.SlavePath, second), 0);
    EXPECT_EQ(second, DeviceOpenResult::Busy);
    close(fd);
    DeviceOpenResult again = DeviceOpenResult::Failed;
    int reopened = OpenDeviceExclusive(pty.SlavePath, again);
    EXPECT_GE(reopened, 0) << "the device is free again once closed";
    if (reopened >= 0) close(reopened);
}

TEST(SerialDevice, OpenNamesWhatIsWrong)
{
    DeviceOpenResult result = DeviceOpenResult::Ok;
    EXPECT_LT(OpenDeviceExclusive("/dev/mordak-no-such-device", result), 0);
    EXPECT_EQ(result, DeviceOpenResult::Missing);
    EXPECT_LT(OpenDeviceExclusive("/dev/null", result), 0);
    EXPECT_EQ(result, DeviceOpenResult::NotSerial);
}

}  // namespace
