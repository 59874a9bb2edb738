// The COM lines through the machine: the test plays the program on COM1, reading the UART's
// receive buffer after each keyboard status call and writing its transmit register, while the
// host moves the bytes to and from a program on a pseudo-terminal, a TCP listener of the test on
// 127.0.0.1, or a pseudo-terminal standing for a serial device. Waits on the outside are polls
// with a bounded total time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/command_line.h"
#include "host/event_pump.h"
#include "host/lines/com_lines.h"
#include "host/lines/lines.h"
#include "tests/host/wired_line.h"
#include "tests/support/pseudo_terminal.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each byte straight into the transmit register, without waiting for it to empty: on a line
// without pacing each is on its way at once.
void SendAtOnce(const std::string& bytes)
{
    for (char c : bytes) PortOut(Com1Data, static_cast<uint8_t>(c));
    WriteLines();
}

// MORDAK's own description, as the build compiled it, which the program's curses finds.
TEST(ExecLine, ProgramRunsOnAMordakPseudoTerminalOf80By24)
{
    Wire("exec:echo \"$TERM $(stty size)\"; infocmp -1 | grep -q 'kf1=\\\\EP,' && echo described");
    EXPECT_NE(ReceiveUntil("described").find("mordak 24 80"), std::string::npos);
}

TEST(ExecLine, BytesGoBothWaysAndTheEndLeavesTheLineSilent)
{
    Wire("exec:stty -echo; echo ready; read answer; echo \"got:$answer\"");
    ASSERT_NE(ReceiveUntil("ready").find("ready"), std::string::npos);
    SendAtOnce("abc\r");
    EXPECT_NE(ReceiveUntil("got:abc").find("got:abc"), std::string::npos);
    // The program has ended: the line falls silent, the machine runs on; the program is reaped
    // only at the end, so that its id names its group until then.
    ReceiveUntil("never sent");
    EXPECT_EQ(LineFd(1), -1);
    EXPECT_EQ(LineStateText(), "COM1 is silent: the program has ended");
    SendAtOnce("after the end");  // dropped, as on a cable to nothing
    EXPECT_EQ(LineSentWaiting(1), 0u);
    const pid_t program = HostLines[0].Child;
    ASSERT_GT(program, 0);
    ReapLineChildren();
    EXPECT_EQ(kill(program, 0), 0) << "not reaped yet";
    CloseLines();
    EXPECT_EQ(waitpid(program, nullptr, WNOHANG), -1) << "reaped at the end";
}

// A flood from a program comes whole and in order, however its reads are cut, and its end
// comes after the last byte.
TEST(ExecLine, AFloodComesWholeAndInOrderBeforeTheEnd)
{
    std::string expected;
    for (int i = 1; i <= 30000; ++i) expected += std::to_string(i) + "\n";
    Wire("exec:stty raw -echo; seq 1 30000");
    EXPECT_EQ(ReceiveUntil("never sent"), expected);
    EXPECT_EQ(LineFd(1), -1);
    EXPECT_EQ(LineStateText(), "COM1 is silent: the program has ended");
    CloseLines();
}

std::string ReadSome(int fd, const std::string& wanted)
{
    std::string got;
    auto deadline = Clock::now() + std::chrono::milliseconds(PatienceMillis);
    while (Clock::now() < deadline && got.find(wanted) == std::string::npos) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 50) != 1) continue;
        char buffer[256];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

TEST(TcpLine, BytesGoBothWaysAndTheFarEndClosingLeavesTheLineSilent)
{
    LoopbackListener listener;
    ASSERT_NE(listener.Port, 0);
    Wire("tcp:127.0.0.1:" + std::to_string(listener.Port));
    int far = listener.Accept();
    ASSERT_GE(far, 0);
    ASSERT_EQ(write(far, "hello", 5), 5);
    EXPECT_EQ(ReceiveUntil("hello"), "hello");
    SendAtOnce("ping");
    EXPECT_EQ(ReadSome(far, "ping"), "ping");
    close(far);
    ReceiveUntil("never sent");
    EXPECT_EQ(LineFd(1), -1);
    EXPECT_EQ(LineStateText(), "COM1 is silent: the far end closed the connection");
}

// A peer that sends requests and never reads the replies: the connection, the host's buffer and
// the line's buffer fill up, and the terminal's XOFF still holds the line at once (what the peer
// sends then waits in the kernel) until the XON.
TEST(TcpLine, XoffHoldsTheLineWhenThePeerReadsNothingOfWhatItIsSent)
{
    LoopbackListener listener;
    ASSERT_NE(listener.Port, 0);
    Wire("tcp:127.0.0.1:" + std::to_string(listener.Port));
    int far = listener.Accept();
    ASSERT_GE(far, 0);
    const int small = 4096;
    setsockopt(far, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const std::string replies(4096, 'r');
    for (int i = 0; i < 16 * 1024 && LineSentDropped(1) == 0; ++i) SendAtOnce(replies);
    ASSERT_GT(LineSentDropped(1), 0u) << "the line's buffer is full";
    SendAtOnce("\x13");
    ASSERT_EQ(write(far, "after the XOFF", 14), 14);
    bool received = false;
    const auto until = Clock::now() + std::chrono::milliseconds(200);
    while (Clock::now() < until && !received) {
        uint16_t key = 0;
        BiosKeyStatus(key);
        received = (PortIn(Com1LineStatus) & 0x01) != 0;
        usleep(5'000);
    }
    EXPECT_FALSE(received) << "nothing is read while held";
    SendAtOnce("\x11");
    EXPECT_EQ(ReceiveUntil("after the XOFF"), "after the XOFF");
    close(far);
}

TEST(TcpLine, RefusedConnectionIsAnErrorNamingTheOption)
{
    uint16_t port;
    {
        LoopbackListener closed;  // a port that was just free and has no listener now
        port = closed.Port;
    }
    MachineOptions options;
    std::string message;
    std::string line = "tcp:127.0.0.1:" + std::to_string(port);
    ASSERT_TRUE(ParseLine(line, options.Lines[0], message));
    EXPECT_FALSE(OpenLines(options, message));
    EXPECT_EQ(message, "--com1 " + line + ": cannot connect: Connection refused");
}

TEST(NoneLine, AbsentUartReadsFFh)
{
    Wire("none");
    EXPECT_EQ(PortIn(Com1LineStatus), 0xFF);
    EXPECT_EQ(PortIn(Com1Data), 0xFF);
    EXPECT_EQ(PortIn(0x2FD), 0xFF) << "COM2 is none by default";
}

// The same device for both lines is named as such, not as a device another program has open.
TEST(DeviceLine, TheSameDeviceForBothLinesIsRefusedAsSuch)
{
    PseudoTerminal device;
    ASSERT_TRUE(device.Open());
    MachineOptions options;
    std::string message;
    ASSERT_TRUE(ParseLine(device.SlavePath, options.Lines[0], message));
    ASSERT_TRUE(ParseLine(device.SlavePath, options.Lines[1], message));
    EXPECT_FALSE(OpenLines(options, message));
    EXPECT_EQ(message, "--com2 " + device.SlavePath +
                           ": the device of --com1 too; a device serves one COM line");
    EXPECT_EQ(LineFd(1), -1) << "COM1 closed again";
}

TEST(DeviceLine, ProgrammedFromTheUartOnceTheDivisorIsComplete)
{
    PseudoTerminal device;
    ASSERT_TRUE(device.Open());
    Wire(device.SlavePath);
    ProgramUart(48, 0x03);
    EXPECT_EQ(DeviceBaud(device.Slave), 2400u);
    // While DLAB is set the new divisor is only half written: the device keeps its speed.
    PortOut(Com1LineControl, 0x83);
    PortOut(Com1Data, 58);
    EXPECT_EQ(DeviceBaud(device.Slave), 2400u);
    PortOut(Com1LineControl, 0x03);
    EXPECT_EQ(DeviceBaud(device.Slave), 2000u);
}

// A program on a pseudo-terminal reads its line's speed from its terminal (and curses pads for
// it): the speed the UART is programmed to, as a device line gets it.
TEST(ExecLine, TheProgramsTerminalHasTheUartsSpeed)
{
    Wire("exec:stty -echo; echo ready; while read x; do echo \"speed:$(stty speed)\"; done");
    ASSERT_NE(ReceiveUntil("ready").find("ready"), std::string::npos);
    for (auto [divisor, speed] : {std::pair{48, "2400"}, {6, "19200"}, {58, "1800"}}) {
        ProgramUart(static_cast<uint16_t>(divisor), 0x03);
        SendAtOnce("\r");
        std::string wanted = std::string("speed:") + speed + "\r";
        EXPECT_NE(ReceiveUntil(wanted).find(wanted), std::string::npos) << "divisor " << divisor;
    }
    // With DLAB set the divisor is half written: the speed stays until DLAB is cleared.
    PortOut(Com1LineControl, 0x83);
    PortOut(Com1Data, 12);
    EXPECT_EQ(DeviceBaud(LineFd(1)), 1800u);
    PortOut(Com1LineControl, 0x03);
    EXPECT_EQ(DeviceBaud(LineFd(1)), 9600u);
    CloseLines();
}

// With a host speed the program's terminal reports that speed and keeps it whatever the UART is
// set to; kept, it keeps the kernel's own.
TEST(ExecLine, AHostSpeedIsTheProgramsTerminalsWhateverTheUart)
{
    for (auto [hostSpeed, reported] : {std::pair{"230400", "230400"}, {"keep", "38400"}}) {
        SCOPED_TRACE(hostSpeed);
        Wire("exec:stty -echo; echo ready; while read x; do echo \"speed:$(stty speed)\"; done",
             false, hostSpeed);
        ASSERT_NE(ReceiveUntil("ready").find("ready"), std::string::npos);
        ProgramUart(48, 0x03);
        SendAtOnce("\r");
        const std::string wanted = std::string("speed:") + reported + "\r";
        EXPECT_NE(ReceiveUntil(wanted).find(wanted), std::string::npos);
        CloseLines();
    }
}

TEST(DeviceLine, BytesArriveAtTheLineSpeed)
{
    PseudoTerminal device;
    ASSERT_TRUE(device.Open());
    Wire(device.SlavePath);
    ProgramUart(12, 0x03);  // 9600 bit/s: 1042 us a character
    ASSERT_EQ(write(device.Master, "AB", 2), 2);
    pollfd wait{LineFd(1), POLLIN, 0};
    ASSERT_EQ(poll(&wait, 1, PatienceMillis), 1);
    ASSERT_TRUE(ReadLine(1));
    EXPECT_EQ(PortIn(Com1LineStatus) & 0x01, 0) << "nothing before one character time";
    AdvanceMachineTime(MachineMicros() + CharacterTimeMicros(1));
    ASSERT_EQ(PortIn(Com1LineStatus) & 0x01, 0x01);
    EXPECT_EQ(PortIn(Com1Data), 'A');
    AdvanceMachineTime(MachineMicros() + CharacterTimeMicros(1));
    EXPECT_EQ(PortIn(Com1Data), 'B');
    Send("ok");  // as the program does, each byte when the holding register is empty again
    EXPECT_EQ(ReadSome(device.Master, "ok"), "ok");
}

// A host speed of the line's own: the device runs at it, standard or not, whatever divisor the
// program writes; the UART's format still goes to the device; the machine times the line's
// characters at the host speed; the note beside the screen says it.
TEST(DeviceLine, AHostSpeedIsTheDevicesWhateverTheDivisor)
{
    for (uint32_t baud : {115200u, 250000u, 1500000u}) {
        SCOPED_TRACE(baud);
        PseudoTerminal device;
        ASSERT_TRUE(device.Open());
        Wire(device.SlavePath, false, std::to_string(baud));
        EXPECT_EQ(DeviceBaud(device.Slave), baud) << "from the open on";
        ProgramUart(48, 0x07);  // 2400 bit/s, 8N2
        EXPECT_EQ(DeviceBaud(device.Slave), baud);
        termios modes{};
        ASSERT_EQ(tcgetattr(device.Slave, &modes), 0);
        EXPECT_TRUE(modes.c_cflag & CSTOPB) << "the UART's stop bits";
        EXPECT_EQ(CharacterTimeMicros(1), 11'000'000u / baud);
        ProgramUart(12, 0x03);
        EXPECT_EQ(DeviceBaud(device.Slave), baud);
        EXPECT_EQ(LineStateText(), "COM1 runs at " + std::to_string(baud) + " bit/s on the host");
        CloseLines();
    }
}

// keep: the device's speed, format, flow control and hang-up on close stay as found while the
// program programs the UART, and are all there after the end; the machine paces the line at
// the device's own speed.
TEST(DeviceLine, KeptDeviceSettingsAreNeverChanged)
{
    PseudoTerminal device;
    ASSERT_TRUE(device.Open());
    termios found{};
    ASSERT_EQ(tcgetattr(device.Slave, &found), 0);
    cfsetospeed(&found, B57600);
    cfsetispeed(&found, B57600);
    found.c_cflag |= CSTOPB | PARENB | PARODD | CRTSCTS | HUPCL;
    ASSERT_EQ(tcsetattr(device.Slave, TCSANOW, &found), 0);
    ASSERT_EQ(tcgetattr(device.Slave, &found), 0);
    Wire(device.SlavePath, true, "keep");
    ProgramUart(48, 0x03);  // 2400 bit/s 8N1, DTR, RTS, OUT2
    termios during{};
    ASSERT_EQ(tcgetattr(device.Slave, &during), 0);
    EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B57600));
    EXPECT_EQ(during.c_cflag, found.c_cflag | CREAD | CLOCAL);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO)) << "raw, so that every byte comes as sent";
    EXPECT_EQ(CharacterTimeMicros(1), 10'000'000u / 57600);
    EXPECT_EQ(LineStateText(), "COM1 keeps the port's own settings");
    ASSERT_EQ(write(device.Master, "AB", 2), 2);
    EXPECT_EQ(ReceiveUntil("AB"), "AB");
    CloseLines();
    termios after{};
    ASSERT_EQ(tcgetattr(device.Slave, &after), 0);
    EXPECT_EQ(after.c_cflag, found.c_cflag);
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    EXPECT_EQ(after.c_iflag, found.c_iflag);
}

TEST(DeviceLine, DeviceThatGoesAwayIsOpenedAgainWhenItComesBack)
{
    auto directory =
        std::filesystem::temp_directory_path() / ("mordak-device-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    auto link = directory / "ttyUSB0";
    PseudoTerminal first;
    ASSERT_TRUE(first.Open());
    std::filesystem::create_symlink(first.SlavePath, link);
    Wire(link.string());
    ProgramUart(24, 0x1A);  // 4800 bit/s, 7E1
    // Pulled: the line falls silent, the machine goes on. The path goes too, as a pulled
    // adapter's does (the pseudo-terminal's own number may meanwhile be another test's).
    first.Close();
    std::filesystem::remove(link);
    pollfd wait{LineFd(1), POLLIN, 0};
    ASSERT_EQ(poll(&wait, 1, PatienceMillis), 1);
    ReadLine(1, true);
    EXPECT_EQ(LineFd(1), -1);
    EXPECT_EQ(LineStateText(), "COM1 is silent: the device is gone");
    EXPECT_NE(NextLineRetryMicros(), UINT64_MAX);
    RetryLostLines(NextLineRetryMicros());  // still gone: tried again later
    EXPECT_EQ(LineFd(1), -1);
    // Plugged in again under the same path: opened and programmed as the UART stands.
    PseudoTerminal second;
    ASSERT_TRUE(second.Open());
    std::filesystem::create_symlink(second.SlavePath, link);
    RetryLostLines(NextLineRetryMicros());
    EXPECT_GE(LineFd(1), 0);
    EXPECT_EQ(DeviceBaud(second.Slave), 4800u);
    EXPECT_EQ(NextLineRetryMicros(), UINT64_MAX);
    EXPECT_EQ(LineStateText(), "") << "the sign goes when the device is back";
    CloseLines();
    std::filesystem::remove_all(directory);
}

}  // namespace
