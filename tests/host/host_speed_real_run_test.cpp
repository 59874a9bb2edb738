// The real program with a line speed of the host's own (--com1-speed): a device on a
// pseudo-terminal pair runs at the given speed while the program's UART is at 2400 bit/s, or
// keeps every setting it had; a port shared through a real ser2net, in front of a socat
// pseudo-terminal pair that stands for the board's cable, is joined without being changed; and a
// board's flood at 115200 bit/s reaches MORDAK.LOG whole. stty reads the device's settings, as a
// user checks them. Skipped without the mordak binary, ser2net or socat (tools/install-deps.sh
// installs both as root).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "control/control.h"
#include "files/files.h"
#include "headless/setup_image.h"
#include "tests/support/host_bytes.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/real_run.h"
#include "tests/support/ser2net_server.h"
#include "tests/support/socat_cable.h"

namespace {

using namespace reliability;

#define SKIP_WITHOUT_MORDAK() \
    if (!RealRun::Available()) GTEST_SKIP() << "no mordak binary beside the tests"
#define SKIP_WITHOUT_SER2NET_AND_SOCAT()                                                         \
    if (Ser2netPath().empty() || SocatPath().empty())                                            \
    GTEST_SKIP() << "ser2net or socat is not installed (tools/install-deps.sh installs them as " \
                    "root)"

// 2400 bit/s, 8N2, logging on: what the program's UART is set to, far from any host speed.
std::string SlowUartSetup()
{
    SetupRecordFields r = LineSettings(1, 2400, "NONE", 8, 2);
    r.Logging = 1;
    return SetupFileImage(r);
}

uint16_t FreePort()
{
    LoopbackListener closed;  // a port that was just free and has no listener now
    return closed.Port;
}

// stty -a's words with a blank before and after each, so that " cstopb " finds the word alone.
std::string Words(std::string text)
{
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    return " " + text + " ";
}

// Everything the board has been sent so far, read from its end of the cable.
std::string ReadAll(int fd, std::string& into)
{
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, static_cast<size_t>(n));
    return into;
}

TEST(HostSpeedRealRun, ADeviceRunsAtTheHostSpeedAndGetsItsOwnBackAtTheEnd)
{
    SKIP_WITHOUT_MORDAK();
    FakeSerialDevice device;
    ASSERT_FALSE(device.Path().empty());
    // Held open by the test: mordak opens the device exclusively, so stty reads it through this.
    const int held = open(device.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::string before = Stty(device.Path(), {"-g"});
    RealRun run;
    WriteWholeFile(run.Directory() / SetupFileName, SlowUartSetup());
    ASSERT_TRUE(run.Start({"--com1", device.Path(), "--com1-speed", "230400"}));
    ASSERT_TRUE(run.WaitForText("F10-Exit")) << run.Errors();
    EXPECT_TRUE(run.WaitUntil([&] { return Stty("", {"speed"}, held) == "230400"; }))
        << Stty("", {"-a"}, held);
    EXPECT_NE(Words(Stty("", {"-a"}, held)).find(" cstopb "), std::string::npos)
        << "the UART's two stop bits";
    EXPECT_TRUE(run.WaitUntil([&] {
        return run.Output().find("MORDAK - COM1 runs at 230400 bit/s on the host") !=
               std::string::npos;
    })) << "the title says the host speed";
    device.Send("board says hi");
    EXPECT_TRUE(run.WaitForText("board says hi"));
    run.Type(XtermF10);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Errors();
    EXPECT_EQ(Stty(device.Path(), {"-g"}), before) << "the device's own settings back";
    close(held);
}

TEST(HostSpeedRealRun, AKeptDeviceKeepsEverySettingDuringTheRunAndAfter)
{
    SKIP_WITHOUT_MORDAK();
    FakeSerialDevice device;
    ASSERT_FALSE(device.Path().empty());
    const int held = open(device.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(Stty(device.Path(), {"115200", "crtscts", "hupcl"}), "");
    const std::string found = Stty(device.Path(), {"-a"});
    RealRun run;
    WriteWholeFile(run.Directory() / SetupFileName, SlowUartSetup());
    ASSERT_TRUE(run.Start({"--com1", device.Path(), "--com1-speed", "keep"}));
    ASSERT_TRUE(run.WaitForText("F10-Exit")) << run.Errors();
    device.Send("kept");
    EXPECT_TRUE(run.WaitForText("kept"));
    run.Type("typed");
    EXPECT_TRUE(run.WaitUntil([&] { return device.Received().find("typed") != std::string::npos; }))
        << device.Received();
    EXPECT_EQ(Stty("", {"speed"}, held), "115200");
    const std::string during = Words(Stty("", {"-a"}, held));
    for (const char* flag : {" -cstopb ", " crtscts ", " hupcl "})
        EXPECT_NE(during.find(flag), std::string::npos) << flag << " in" << during;
    run.Type(XtermF10);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Errors();
    EXPECT_EQ(Stty(device.Path(), {"-a"}), found) << "exactly as found, hang-up on close too";
    close(held);
}

// Another user's client holds a ser2net port at 115200 bit/s (max-connections: 2); mordak joins
// with keep while its UART is at 2400 bit/s 8N2, talks to the board, and leaves: the port is at
// 115200 8N1 all along and after.
TEST(HostSpeedRealRun, KeepJoinsASharedSer2netPortAndLeavesItAsItWas)
{
    SKIP_WITHOUT_MORDAK();
    SKIP_WITHOUT_SER2NET_AND_SOCAT();
    SocatCable cable;
    ASSERT_TRUE(cable.Start());
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    Ser2net server(cable.Device(), port, "115200n81", {"max-connections: 2"});
    ASSERT_TRUE(server.Start()) << "ser2net did not start on port " << port;
    const int other = ConnectTo(port);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(WaitAWhile([&] { return Stty(cable.Device(), {"speed"}) == "115200"; }))
        << "the other client's port is open at 115200: " << Stty(cable.Device(), {"speed"});

    RealRun run;
    WriteWholeFile(run.Directory() / SetupFileName, SlowUartSetup());
    ASSERT_TRUE(
        run.Start({"--com1", "rfc2217:127.0.0.1:" + std::to_string(port), "--com1-speed", "keep"}));
    ASSERT_TRUE(run.WaitForText("F10-Exit")) << run.Errors();
    ASSERT_EQ(write(cable.FarEnd(), "from the board", 14), 14);
    EXPECT_TRUE(run.WaitForText("from the board"));
    run.Type("typed");
    std::string atTheBoard;
    EXPECT_TRUE(run.WaitUntil([&] {
        return ReadAll(cable.FarEnd(), atTheBoard).find("typed") != std::string::npos;
    })) << atTheBoard;
    EXPECT_EQ(Stty(cable.Device(), {"speed"}), "115200") << "during the run";
    EXPECT_EQ(Words(Stty(cable.Device(), {"-a"})).find(" cstopb "), std::string::npos);
    run.Type(XtermF10);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Errors();
    run.Drain(300);
    EXPECT_EQ(Stty(cable.Device(), {"speed"}), "115200") << "after the run";
    EXPECT_EQ(Words(Stty(cable.Device(), {"-a"})).find(" cstopb "), std::string::npos);
    close(other);
}

// With --com1-speed 115200 (the UART at 2400 bit/s) ser2net runs the board's port at 115200,
// and a flood the board writes at that speed reaches MORDAK.LOG whole.
TEST(HostSpeedRealRun, ABoardsFloodAt115200ReachesTheLogWhole)
{
    SKIP_WITHOUT_MORDAK();
    SKIP_WITHOUT_SER2NET_AND_SOCAT();
    SocatCable cable;
    ASSERT_TRUE(cable.Start());
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    Ser2net server(cable.Device(), port);
    ASSERT_TRUE(server.Start()) << "ser2net did not start on port " << port;

    RealRun run;
    WriteWholeFile(run.Directory() / SetupFileName, SlowUartSetup());
    ASSERT_TRUE(run.Start(
        {"--com1", "rfc2217:127.0.0.1:" + std::to_string(port), "--com1-speed", "115200"}));
    ASSERT_TRUE(run.WaitForText("F10-Exit")) << run.Errors();
    EXPECT_TRUE(run.WaitUntil([&] { return Stty(cable.Device(), {"speed"}) == "115200"; }))
        << Stty(cable.Device(), {"speed"});
    EXPECT_NE(Words(Stty(cable.Device(), {"-a"})).find(" cstopb "), std::string::npos)
        << "the UART's two stop bits";

    // 32 KiB as a board at 115200 bit/s writes them: 1152 bytes every 100 ms.
    const std::string bytes = BytesButBel(32 * 1024, 2027);
    const int far = cable.FarEnd();
    std::string answered;
    size_t sent = 0;
    const fs::path log = run.Directory() / LogFileName;
    EXPECT_TRUE(run.WaitUntil(
        [&] {
            ReadAll(far, answered);
            if (sent < bytes.size()) {
                const ssize_t n =
                    write(far, bytes.data() + sent, std::min<size_t>(1152, bytes.size() - sent));
                if (n > 0) sent += static_cast<size_t>(n);
                run.Drain(100);
            }
            return sent == bytes.size() && std::filesystem::exists(log) &&
                   std::filesystem::file_size(log) >= bytes.size();
        },
        90));
    run.Type(XtermF10);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Errors();
    const std::string logged = ReadWholeFile(log);
    EXPECT_EQ(logged.size(), bytes.size());
    EXPECT_TRUE(logged == bytes) << "the log differs from what the board sent";
}

}  // namespace
