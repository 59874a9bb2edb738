// rfc2217:HOST:PORT: a remote serial port behind a Telnet Com Port Control server (such as
// ser2net), programmed from the UART each time the program writes its divisor latch, line
// control or modem control register, as a serial device is. HOST is looked up once, when the
// line is opened. A connection that ends leaves the line silent, as a device that is pulled; it
// is made again by itself (never waiting: a connection on its way is looked at again shortly)
// and the remote port is programmed again as the UART stands.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "host/event_pump.h"
#include "host/lines/lines.h"
#include "host/lines/tcp_connect.h"
#include "host/lines/telnet_com_port.h"
#include "host/session/session.h"
#include "platform/pc_hardware.h"

namespace {

constexpr uint64_t ConnectTimeoutMicros = 10'000'000;  // when connecting again
constexpr uint64_t ConnectCheckMicros = 50'000;        // a connection on its way is looked at again
// The server is not read while this much waits for it: answers to a flood of requests it does
// not read stay bounded.
constexpr size_t UnreadAnswersLimit = 128 * 1024;

// What the session has for the server goes to the line's queue, which lines.cpp writes.
void TakeOutgoing(RemotePortState& remote, HostLine& line)
{
    line.Outgoing += remote.Session.Outgoing;
    remote.Session.Outgoing.clear();
}

// Follows the UART's registers; the remote port is given them while the line is connected.
void ProgramRfc2217(uint8_t com, HostLine& line)
{
    RemotePortState& remote = line.Remote;
    UartRegisters uart = InspectUart(com);
    SerialSettings wanted = SerialSettingsFor(uart);
    SerialSettings& applied = remote.Applied;
    // While DLAB is set the program is between the two bytes of a new divisor: the speed and
    // format are taken up when it clears DLAB again. A divisor of 0 leaves the speed alone.
    // A line with a host speed has that speed whatever the divisor.
    if (line.Wiring.Speed == HostSpeed::Given) {
        applied.Baud = line.Wiring.Baud;
    } else if (!(uart.LineControl & LcrDivisorLatchAccess) && wanted.Baud != 0) {
        applied.Baud = wanted.Baud;
    }
    if (!(uart.LineControl & LcrDivisorLatchAccess)) {
        applied.DataBits = wanted.DataBits;
        applied.Parity = wanted.Parity;
        applied.StopBits = wanted.StopBits;
    }
    applied.Dtr = wanted.Dtr;
    applied.Rts = wanted.Rts;
    applied.Break = wanted.Break;
    if (line.Fd < 0) return;
    ComPortProgram(remote.Session, applied);
    TakeOutgoing(remote, line);
}

// The connection is made: a new Telnet session; made again, the remote port is programmed as
// the UART stands once the server agrees (at the open the program has not programmed it yet).
void Connected(uint8_t com, HostLine& line, int fd, bool again)
{
    SendAtOnce(fd);
    RemotePortState& remote = line.Remote;
    line.Fd = fd;
    line.Lost = false;
    ShowLineState(com, nullptr);
    StartComPortSession(remote.Session, line.Wiring.Speed == HostSpeed::Keep);
    TakeOutgoing(remote, line);
    if (again) ProgramRfc2217(com, line);
}

// The connection ended (or the server cannot be read any further): the line is silent until
// it is made again.
void LoseRfc2217(uint8_t com, HostLine& line)
{
    EndComPortSession(line.Remote.Session);
    if (line.Fd >= 0) close(line.Fd);
    line.Fd = -1;
    line.Outgoing.clear();
    line.Lost = true;
    line.RetryMicros = HostMicros() + DeviceRetryMicros;
    ShowLineState(com, "the server is gone");
}

bool OpenRfc2217(uint8_t com, HostLine& line, std::string& message)
{
    RemotePortState& remote = line.Remote;
    EndComPortSession(remote.Session);
    remote = RemotePortState{};
    if (!LookUpRemote(line.Wiring.Target, line.Wiring.Port, remote.Addresses, message))
        return false;
    int fd = ConnectWaiting(remote.Addresses, message);
    if (fd < 0) return false;
    Connected(com, line, fd, false);
    return true;
}

// The bytes one read got: the server's Telnet taken apart; true when data bytes reached the
// UART.
bool ReceiveRfc2217(uint8_t com, HostLine& line, const uint8_t* bytes, size_t count)
{
    RemotePortState& remote = line.Remote;
    ComPortReceive(remote.Session, bytes, count);
    TakeOutgoing(remote, line);
    const bool delivered = !remote.Session.Data.empty();
    if (delivered) {
        LineData(com, line, reinterpret_cast<const uint8_t*>(remote.Session.Data.data()),
                 remote.Session.Data.size());
        remote.Session.Data.clear();
    }
    // A server that switched on a compression never agreed cannot be read any further: it is
    // treated as gone, and connected to again.
    if (remote.Session.Broken) LoseRfc2217(com, line);
    return delivered;
}

void SendRfc2217(uint8_t /*com*/, HostLine& line, const uint8_t* bytes, size_t count)
{
    RemotePortState& remote = line.Remote;
    ComPortSendData(remote.Session, bytes, count);
    TakeOutgoing(remote, line);
}

// SET-CONTROL break on, and off after the time; the UART's own break (LCR bit 6) is what the
// remote port is left with.
bool BreakRfc2217(uint8_t com, HostLine& line, uint32_t millis, std::string& message)
{
    ComPortSession& session = line.Remote.Session;
    if (!session.Agreed) {
        message = "the server has not agreed to Com Port Control, which carries the break";
        return false;
    }
    ComPortSendControl(session, comport::BreakOn);
    TakeOutgoing(line.Remote, line);
    FlushOutgoing(com, line, 2000);
    const timespec wait{static_cast<time_t>(millis / 1000),
                        static_cast<long>(millis % 1000) * 1'000'000L};
    nanosleep(&wait, nullptr);
    ComPortSendControl(session, session.Sent.Break ? comport::BreakOn : comport::BreakOff);
    TakeOutgoing(line.Remote, line);
    FlushOutgoing(com, line, 2000);
    return true;
}

void RetryRfc2217(uint8_t com, HostLine& line, uint64_t nowMicros)
{
    RemotePortState& remote = line.Remote;
    if (remote.Addresses.empty()) {
        line.RetryMicros = nowMicros + DeviceRetryMicros;
        return;
    }
    if (remote.Connecting < 0) {
        // Each attempt takes the next of HOST's addresses.
        const RemoteAddress& address = remote.Addresses[remote.NextAddress];
        remote.NextAddress = (remote.NextAddress + 1) % remote.Addresses.size();
        bool done = false;
        int error = 0;
        int fd = StartConnect(address, done, error);
        if (fd < 0) {
            line.RetryMicros = nowMicros + DeviceRetryMicros;
        } else if (done) {
            Connected(com, line, fd, true);
        } else {
            remote.Connecting = fd;
            remote.ConnectStarted = nowMicros;
            line.RetryMicros = nowMicros + ConnectCheckMicros;
        }
        return;
    }
    pollfd wait{remote.Connecting, POLLOUT, 0};
    if (poll(&wait, 1, 0) == 1) {
        int fd = remote.Connecting;
        remote.Connecting = -1;
        if (ConnectOutcome(fd) == 0) {
            Connected(com, line, fd, true);
            return;
        }
        close(fd);
        line.RetryMicros = nowMicros + DeviceRetryMicros;
    } else if (nowMicros - remote.ConnectStarted >= ConnectTimeoutMicros) {
        close(remote.Connecting);
        remote.Connecting = -1;
        line.RetryMicros = nowMicros + DeviceRetryMicros;
    } else {
        line.RetryMicros = nowMicros + ConnectCheckMicros;
    }
}

void CloseRfc2217(uint8_t /*com*/, HostLine& line)
{
    RemotePortState& remote = line.Remote;
    EndComPortSession(remote.Session);
    if (remote.Connecting >= 0) close(remote.Connecting);
    remote.Connecting = -1;
    if (line.Fd >= 0) close(line.Fd);
    line.Fd = -1;
}

// Not while the server has not taken the answers it asked for, so that a server that floods and
// never reads is not read either.
bool Rfc2217Readable(const HostLine& line)
{
    return line.Outgoing.size() < UnreadAnswersLimit;
}

}  // namespace

const ComPortSession* Rfc2217Session(uint8_t com)
{
    if (com != 1 && com != 2) return nullptr;
    const HostLine& line = HostLines[com - 1];
    return line.Remote.Session.Telnet != nullptr ? &line.Remote.Session : nullptr;
}

const LineOperations Rfc2217LineOperations = {
    .Open = OpenRfc2217,
    .End = LoseRfc2217,
    .Program = ProgramRfc2217,
    .Retry = RetryRfc2217,
    .Close = CloseRfc2217,
    .Receive = ReceiveRfc2217,
    .Send = SendRfc2217,
    .Break = BreakRfc2217,
    .Readable = Rfc2217Readable,
    .Socket = true,
};
