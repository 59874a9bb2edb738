// rfc2217: lines through the machine, against a server played by the test on 127.0.0.1: the
// negotiation at the start, the remote port programmed from the UART once the server agrees
// (and not while the program is between the two bytes of a divisor), FFh doubled both ways, a
// server that never answers, and a server that goes away and comes back. Waits on the outside
// are polls with a bounded total time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "host/command_line.h"
#include "host/event_pump.h"
#include "host/lines/com_lines.h"
#include "host/lines/lines.h"
#include "host/lines/telnet_com_port.h"
#include "tests/host/wired_line.h"

namespace {

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

const std::string Agree = "\xFF\xFD\x2C"s;  // IAC DO COM-PORT-OPTION

std::string Sb(const std::string& body)
{
    return "\xFF\xFA\x2C"s + body + "\xFF\xF0"s;
}

// The server's side: what it has read until `wanted` has come (the machine is served meanwhile
// so that what it queued goes out).
std::string ReadUntil(int fd, std::string& got, const std::string& wanted,
                      int patienceMillis = PatienceMillis)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(patienceMillis);
    while (Clock::now() < deadline && got.find(wanted) == std::string::npos) {
        uint16_t key = 0;
        BiosKeyStatus(key);
        PortIn(Com1LineStatus);  // the UART asks for the line's bytes
        WriteLines();
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 20) != 1) continue;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

void Say(int fd, const std::string& bytes)
{
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The settings a session's first programming sends: no flow control, then speed, data size,
// parity, stop size, DTR, RTS and the break.
std::string FirstProgramming(uint32_t baud, uint8_t dataSize, uint8_t parity, uint8_t stopSize)
{
    std::string speed = "\x01"s;
    for (int shift = 24; shift >= 0; shift -= 8) speed += static_cast<char>(baud >> shift);
    return Sb("\x05\x01"s) + Sb(speed) + Sb("\x02"s + char(dataSize)) + Sb("\x03"s + char(parity)) +
           Sb("\x04"s + char(stopSize)) + Sb("\x05\x08"s) + Sb("\x05\x0B"s) + Sb("\x05\x06"s);
}

TEST(Rfc2217Line, RemotePortFollowsTheUartOnceTheServerAgrees)
{
    LoopbackListener server;
    ASSERT_NE(server.Port, 0);
    Wire("rfc2217:127.0.0.1:" + std::to_string(server.Port), true);
    int far = server.Accept();
    ASSERT_GE(far, 0);
    std::string got;
    const std::string asked = "\xFF\xFB\x2C\xFF\xFB\x00\xFF\xFD\x00\xFF\xFB\x03\xFF\xFD\x03"s;
    EXPECT_EQ(ReadUntil(far, got, asked), asked);
    got.clear();
    ProgramUart(48, 0x03);  // 2400 bit/s 8N1, before the server has agreed: kept for later
    Say(far, Agree + "hi\xFF\xFF!"s + Sb("\x6B\x30"s));
    EXPECT_EQ(ReceiveUntil("hi\xFF!", 5), "hi\xFF!");
    const std::string first = FirstProgramming(2400, 8, 1, 1);
    EXPECT_EQ(ReadUntil(far, got, first), first);
    EXPECT_EQ(Rfc2217Session(1)->Report.ModemState, 0x30);
    got.clear();
    Send("a\xFF");
    EXPECT_EQ(ReadUntil(far, got, "a\xFF\xFF"), "a\xFF\xFF");
    got.clear();
    // While DLAB is set the new divisor is only half written: nothing goes to the server.
    PortOut(Com1LineControl, 0x83);
    PortOut(Com1Data, 58);
    PortOut(Com1Data + 1, 0);
    EXPECT_EQ(ReadUntil(far, got, "\xFF\xFA", 1000), "");
    PortOut(Com1LineControl, 0x1F);  // 2000 bit/s, 8E2
    const std::string changed = Sb("\x01\x00\x00\x07\xD0"s) + Sb("\x03\x03"s) + Sb("\x04\x02"s);
    EXPECT_EQ(ReadUntil(far, got, changed), changed);
    got.clear();
    PortOut(Com1ModemControl, 0x08);  // DTR and RTS drop
    EXPECT_EQ(ReadUntil(far, got, Sb("\x05\x09"s) + Sb("\x05\x0C"s)),
              Sb("\x05\x09"s) + Sb("\x05\x0C"s));
    close(far);
    CloseLines();
}

// A host speed: SET-BAUDRATE carries it, whatever the divisor, while the format follows the
// UART; a new divisor sends nothing of speed.
TEST(Rfc2217Line, AHostSpeedIsTheRemotePortsWhateverTheDivisor)
{
    LoopbackListener server;
    ASSERT_NE(server.Port, 0);
    Wire("rfc2217:127.0.0.1:" + std::to_string(server.Port), true, "115200");
    int far = server.Accept();
    ASSERT_GE(far, 0);
    ProgramUart(48, 0x07);  // 2400 bit/s 8N2
    Say(far, Agree);
    std::string got;
    const std::string first = FirstProgramming(115200, 8, 1, 2);
    EXPECT_NE(ReadUntil(far, got, first).find(first), std::string::npos) << got;
    got.clear();
    ProgramUart(12, 0x03);  // 9600 bit/s 8N1: only the stop size changes
    EXPECT_EQ(ReadUntil(far, got, Sb("\x04\x01"s)), Sb("\x04\x01"s));
    EXPECT_EQ(LineStateText(), "COM1 runs at 115200 bit/s on the host");
    close(far);
    CloseLines();
}

// keep, for a port shared with others: the data goes both ways, and of Com Port Control only a
// break the program makes, never a speed, format, flow control or modem line.
TEST(Rfc2217Line, AKeptRemotePortIsSentNoSettings)
{
    LoopbackListener server;
    ASSERT_NE(server.Port, 0);
    Wire("rfc2217:127.0.0.1:" + std::to_string(server.Port), true, "keep");
    int far = server.Accept();
    ASSERT_GE(far, 0);
    ProgramUart(48, 0x03);
    Say(far, Agree + "shared"s);
    EXPECT_EQ(ReceiveUntil("shared", 5), "shared");
    PortOut(Com1ModemControl, 0x08);  // DTR and RTS drop
    Send("typed");
    std::string got;
    ReadUntil(far, got, "typed");
    EXPECT_NE(got.find("typed"), std::string::npos);
    EXPECT_EQ(got.find("\xFF\xFA"), std::string::npos) << "no Com Port Control command";
    got.clear();
    PortOut(Com1LineControl, 0x43);  // set break
    PortOut(Com1LineControl, 0x03);
    const std::string breakSent = Sb("\x05\x05"s) + Sb("\x05\x06"s);
    EXPECT_EQ(ReadUntil(far, got, breakSent), breakSent);
    close(far);
    CloseLines();
}

TEST(Rfc2217Line, ServerThatNeverAnswersStillCarriesTheData)
{
    LoopbackListener server;
    Wire("rfc2217:127.0.0.1:" + std::to_string(server.Port), true);
    int far = server.Accept();
    ASSERT_GE(far, 0);
    ProgramUart(12, 0x03);
    Send("typed\xFF");
    std::string got;
    ReadUntil(far, got, "typed\xFF\xFF");
    EXPECT_NE(got.find("typed\xFF\xFF"), std::string::npos);
    EXPECT_EQ(got.find("\xFF\xFA"), std::string::npos) << "no command before the server agrees";
    EXPECT_FALSE(Rfc2217Session(1)->Agreed);
    close(far);
    CloseLines();
}

TEST(Rfc2217Line, ServerThatGoesAwayIsConnectedToAgainAndProgrammedAgain)
{
    uint16_t port;
    {
        LoopbackListener first;
        port = first.Port;
        Wire("rfc2217:127.0.0.1:" + std::to_string(port), true);
        int far = first.Accept();
        ASSERT_GE(far, 0);
        ProgramUart(24, 0x1A);  // 4800 bit/s, 7E1
        Say(far, Agree);
        std::string got;
        ReadUntil(far, got, FirstProgramming(4800, 7, 3, 1));
        EXPECT_NE(got.find(FirstProgramming(4800, 7, 3, 1)), std::string::npos);
        close(far);  // the server stops
    }
    ASSERT_TRUE(ReceiveUntil("never sent", 5).empty());
    EXPECT_EQ(LineFd(1), -1) << "the line falls silent";
    EXPECT_EQ(LineStateText(), "COM1 is silent: the server is gone");
    Send("lost");                           // dropped, as on a cable to nothing
    RetryLostLines(NextLineRetryMicros());  // nobody listens: tried again later
    EXPECT_EQ(LineFd(1), -1);
    EXPECT_NE(NextLineRetryMicros(), UINT64_MAX);
    LoopbackListener again(port);
    ASSERT_EQ(again.Port, port);
    auto deadline = Clock::now() + std::chrono::milliseconds(PatienceMillis);
    while (LineFd(1) < 0 && Clock::now() < deadline) {
        RetryLostLines(NextLineRetryMicros());
        usleep(1'000);
    }
    ASSERT_GE(LineFd(1), 0);
    EXPECT_EQ(LineStateText(), "") << "the sign goes when the server is back";
    int far = again.Accept();
    ASSERT_GE(far, 0);
    Say(far, Agree);
    std::string got;
    ReadUntil(far, got, FirstProgramming(4800, 7, 3, 1));
    EXPECT_NE(got.find(FirstProgramming(4800, 7, 3, 1)), std::string::npos) << "programmed again";
    EXPECT_EQ(got.find("lost"), std::string::npos);
    close(far);
    CloseLines();
}

}  // namespace
