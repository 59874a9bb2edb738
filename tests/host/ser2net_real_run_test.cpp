// The real program on an rfc2217: line to a real ser2net on 127.0.0.1, in front of a
// pseudo-terminal pair that stands for the remote serial device. ser2net programs the device
// side with what MORDAK sends; a pseudo-terminal keeps the speed and the stop bits (it forces
// 8 bits without parity), so those two are what is checked. Skipped without the mordak binary or
// without ser2net (tools/install-deps.sh installs it as root).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/control.h"
#include "files/files.h"
#include "headless/setup_image.h"
#include "tests/support/host_bytes.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/real_run.h"
#include "tests/support/ser2net_server.h"

namespace {

using namespace reliability;

speed_t Speed(int fd)
{
    termios t{};
    return tcgetattr(fd, &t) == 0 ? cfgetospeed(&t) : B0;
}

bool TwoStopBits(int fd)
{
    termios t{};
    return tcgetattr(fd, &t) == 0 && (t.c_cflag & CSTOPB) != 0;
}

// The device at 9600 bit/s with one stop bit, as MORDAK would never leave it.
void ResetDevice(int fd)
{
    termios t{};
    tcgetattr(fd, &t);
    cfsetospeed(&t, B9600);
    cfsetispeed(&t, B9600);
    t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    tcsetattr(fd, TCSANOW, &t);
}

#define SKIP_WITHOUT_MORDAK_OR_SER2NET()                                            \
    if (!RealRun::Available()) GTEST_SKIP() << "no mordak binary beside the tests"; \
    if (Ser2netPath().empty())                                                      \
    GTEST_SKIP() << "ser2net is not installed (tools/install-deps.sh installs it as root)"

// A port that was just free and has no listener now.
uint16_t FreePort()
{
    const LoopbackListener closed;
    return closed.Port;
}

TEST(Ser2netRealRun, RemoteDeviceFollowsTheUartAndComesBackAfterTheServerRestarts)
{
    SKIP_WITHOUT_MORDAK_OR_SER2NET();
    FakeSerialDevice device;  // the test holds the far side; ser2net opens the device side
    ASSERT_FALSE(device.Path().empty());
    const int deviceSide = open(device.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(deviceSide, 0);
    ResetDevice(deviceSide);
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    Ser2net server(device.Path(), port);
    ASSERT_TRUE(server.Start()) << "ser2net did not start on port " << port;

    RealRun run;
    SetupRecordFields r = LineSettings(1, 2400, "NONE", 8, 2);
    r.Logging = 1;
    WriteWholeFile(run.Directory() / SetupFileName, SetupFileImage(r));
    ASSERT_TRUE(run.Start({"--com1", "rfc2217:127.0.0.1:" + std::to_string(port)}));
    ASSERT_TRUE(run.WaitForText("F10-Exit")) << run.Errors();
    EXPECT_TRUE(run.WaitUntil([&] { return Speed(deviceSide) == B2400; }))
        << "the far device takes the UART's speed, " << Speed(deviceSide);
    EXPECT_TRUE(TwoStopBits(deviceSide)) << "and its stop bits";

    // Both ways; FFh from the device (the log, written out at the end, shows it whole).
    device.Send("from the device \xFF.");
    EXPECT_TRUE(run.WaitForText("from the device"));
    run.Type("typed!");
    EXPECT_TRUE(run.WaitUntil([&] {
        return device.Received().find("typed!") != std::string::npos;
    })) << "the device got: "
        << device.Received();

    // F5 then F2 then Esc: the next speed, 4800 bit/s, reprograms the far device.
    run.Type(XtermF5);
    ASSERT_TRUE(run.WaitForText("Setup Mode"));
    run.Type(XtermF2);
    run.Drain(200);
    run.ForgetOutput();
    run.Type(XtermEsc);
    EXPECT_TRUE(run.WaitForText("F10-Exit"));
    EXPECT_TRUE(run.WaitUntil([&] { return Speed(deviceSide) == B4800; }))
        << "reprogrammed to 4800 bit/s, " << Speed(deviceSide);

    // ser2net stopped and started again: the line comes back by itself and programs the far
    // device again.
    server.Stop();
    ResetDevice(deviceSide);
    run.Drain(500);
    ASSERT_TRUE(server.Start()) << "ser2net did not start again on port " << port;
    EXPECT_TRUE(run.WaitUntil([&] { return Speed(deviceSide) == B4800; }))
        << "programmed again, " << Speed(deviceSide);
    EXPECT_TRUE(TwoStopBits(deviceSide));
    device.Send("back again");
    EXPECT_TRUE(run.WaitForText("back again"));

    run.Type(XtermF10);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Errors();
    EXPECT_EQ(run.TerminalNow(), run.TerminalBefore()) << "the user's terminal";
    const std::string logged = ReadWholeFile(run.Directory() / LogFileName);
    EXPECT_NE(logged.find("from the device \xFF."), std::string::npos) << logged;
    EXPECT_NE(logged.find("back again"), std::string::npos) << logged;
    close(deviceSide);
}

// A board behind ser2net that prints faster than its line's speed (as a USB device may) while
// obeying XON/XOFF: a setup screen held open for three seconds loses nothing. The server's
// buffers and the connection soon hold more than the terminal's receive buffer has room for;
// the line is read as the UART takes its bytes, and not at all after the XOFF, so they wait
// there. (ser2net empties the device's queue when it opens it, so the board starts printing once
// the connection is made.)
TEST(Ser2netRealRun, ABacklogBehindTheServerIsNotLostWhileASetupScreenIsOpen)
{
    SKIP_WITHOUT_MORDAK_OR_SER2NET();
    FakeSerialDevice device;
    ASSERT_FALSE(device.Path().empty());
    device.MakeRaw();
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    Ser2net server(device.Path(), port);
    ASSERT_TRUE(server.Start()) << "ser2net did not start on port " << port;
    const std::string bytes = BytesButBel(32 * 1024, 2217);
    ObeyingFarEnd board(device.FarEnd(), bytes);

    RealRun run;
    SetupRecordFields r = LineSettings(1, 38400, "NONE", 8, 1);
    r.Logging = 1;
    WriteWholeFile(run.Directory() / SetupFileName, SetupFileImage(r));
    ASSERT_TRUE(run.Start({"--com1", "rfc2217:127.0.0.1:" + std::to_string(port)}));
    const auto pumpUntil = [&](const std::function<bool()>& holds, int seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!holds() && std::chrono::steady_clock::now() < until) {
            board.Pump();
            run.Drain(5);
        }
        return holds();
    };
    ASSERT_TRUE(run.WaitForText("F10-Exit"));
    run.Drain(300);
    board.Pump();
    run.Drain(300);
    run.ForgetOutput();
    run.Type(XtermF7);
    ASSERT_TRUE(pumpUntil(
        [&] { return RealRun::Drawn(run.Output()).find("Setup Mode") != std::string::npos; }, 30));
    const auto held = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    pumpUntil([&] { return std::chrono::steady_clock::now() >= held; }, 4);
    run.Type(XtermEsc);
    const fs::path log = run.Directory() / LogFileName;
    const auto logged = [&] {
        std::error_code error;
        const auto size = fs::file_size(log, error);
        return error ? 0 : static_cast<size_t>(size);
    };
    EXPECT_TRUE(pumpUntil([&] { return board.Done() && logged() >= bytes.size(); }, 60))
        << logged() << " bytes logged";
    run.Type(XtermF10);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Errors();
    const std::string got = ReadWholeFile(log);
    size_t at = 0;
    while (at < got.size() && at < bytes.size() && got[at] == bytes[at]) ++at;
    EXPECT_TRUE(got == bytes) << got.size() << " bytes logged, the first difference at byte " << at;
}

}  // namespace
