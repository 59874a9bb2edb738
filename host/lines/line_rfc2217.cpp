// rfc2217:HOST:PORT: a remote serial port behind a Telnet Com Port Control server (such as
// ser2net), programmed from the UART each time the program writes its divisor latch, line
// control or modem control register, as a serial device is. HOST is looked up once, when the
// line is opened. A connection that ends leaves the line silent, as a device that is pulled; it
// is made again by itself (never waiting: a connection on its way is looked at again shortly)
// and the remote port is programmed again as the UART stands.
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "host/event_pump.h"
#include "host/lines/lines.h"
#include "host/lines/telnet_com_port.h"
#include "platform/pc_hardware.h"

namespace {

constexpr int OpenTimeoutMillis = 10'000;  // for the first connection only
constexpr uint64_t ConnectTimeoutMicros = 10'000'000;
constexpr uint64_t ConnectCheckMicros = 50'000;  // a connection on its way is looked at again
// The server is not read while this much waits for it: answers to a flood of requests it does
// not read stay bounded.
constexpr size_t UnreadAnswersLimit = 128 * 1024;

// What the session has for the server goes to the line's queue, which lines.cpp writes.
void TakeOutgoing(RemotePortState& remote, HostLine& line)
{
    line.Outgoing += remote.Session.Outgoing;
    remote.Session.Outgoing.clear();
}

// A non-blocking connection to `address`: the socket, connected or on its way (`done` tells),
// or -1 with `error`.
int StartConnect(const RemoteAddress& address, bool& done, int& error)
{
    int fd = socket(address.Family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    done = connect(fd, reinterpret_cast<const sockaddr*>(&address.Bytes), address.Length) == 0;
    if (!done && errno != EINPROGRESS) {
        error = errno;
        close(fd);
        return -1;
    }
    return fd;
}

// The outcome of a connection on its way that poll() reported: 0 when it is made.
int ConnectOutcome(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return errno;
    return error;
}

// The connection is made: a new Telnet session; made again, the remote port is programmed as
// the UART stands once the server agrees (at the open the program has not programmed it yet).
void Connected(uint8_t com, HostLine& line, int fd, bool again)
{
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // keys go out as typed
    RemotePortState& remote = line.Remote;
    line.Fd = fd;
    line.Lost = false;
    line.Outgoing.clear();
    ShowLineState(com, nullptr);
    StartComPortSession(remote.Session);
    TakeOutgoing(remote, line);
    if (again) ProgramRfc2217Line(com, line);
}

}  // namespace

bool OpenRfc2217Line(uint8_t com, HostLine& line, std::string& message)
{
    RemotePortState& remote = line.Remote;
    EndComPortSession(remote.Session);
    remote = RemotePortState{};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int lookup = getaddrinfo(line.Spec.Target.c_str(), line.Spec.Port.c_str(), &hints, &found);
    if (lookup != 0) {
        message = std::string("cannot find ") + line.Spec.Target + ": " + gai_strerror(lookup);
        return false;
    }
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        RemoteAddress address;
        if (a->ai_addrlen > sizeof address.Bytes) continue;
        std::memcpy(&address.Bytes, a->ai_addr, a->ai_addrlen);
        address.Length = a->ai_addrlen;
        address.Family = a->ai_family;
        remote.Addresses.push_back(address);
    }
    freeaddrinfo(found);
    int error = ECONNREFUSED;
    for (const RemoteAddress& address : remote.Addresses) {
        bool done = false;
        int fd = StartConnect(address, done, error);
        if (fd < 0) continue;
        if (!done) {
            pollfd wait{fd, POLLOUT, 0};
            int ready;
            do {
                ready = poll(&wait, 1, OpenTimeoutMillis);
            } while (ready < 0 && errno == EINTR);
            error = ready <= 0 ? ETIMEDOUT : ConnectOutcome(fd);
            if (error != 0) {
                close(fd);
                continue;
            }
        }
        Connected(com, line, fd, false);
        return true;
    }
    message = std::string("cannot connect: ") + std::strerror(error);
    return false;
}

bool ReceiveRfc2217Line(uint8_t com, HostLine& line, const uint8_t* bytes, size_t count)
{
    RemotePortState& remote = line.Remote;
    ComPortReceive(remote.Session, bytes, count);
    TakeOutgoing(remote, line);
    const bool delivered = !remote.Session.Data.empty();
    if (delivered) {
        LineDeliver(com, reinterpret_cast<const uint8_t*>(remote.Session.Data.data()),
                    remote.Session.Data.size());
        remote.Session.Data.clear();
    }
    // A server that switched on a compression never agreed cannot be read any further: it is
    // treated as gone, and connected to again.
    if (remote.Session.Broken) LoseRfc2217Line(com, line);
    return delivered;
}

void SendRfc2217Line(uint8_t /*com*/, HostLine& line, const uint8_t* bytes, size_t count)
{
    RemotePortState& remote = line.Remote;
    ComPortSendData(remote.Session, bytes, count);
    TakeOutgoing(remote, line);
}

void ProgramRfc2217Line(uint8_t com, HostLine& line)
{
    RemotePortState& remote = line.Remote;
    UartRegisters uart = InspectUart(com);
    SerialSettings wanted = SerialSettingsFor(uart);
    SerialSettings& applied = remote.Applied;
    // While DLAB is set the program is between the two bytes of a new divisor: the speed and
    // format are taken up when it clears DLAB again. A divisor of 0 leaves the speed alone.
    if (!(uart.LineControl & LcrDivisorLatchAccess)) {
        if (wanted.Baud != 0) applied.Baud = wanted.Baud;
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

void LoseRfc2217Line(uint8_t com, HostLine& line)
{
    EndComPortSession(line.Remote.Session);
    if (line.Fd >= 0) close(line.Fd);
    line.Fd = -1;
    line.Outgoing.clear();
    line.Lost = true;
    line.RetryMicros = HostMicros() + DeviceRetryMicros;
    ShowLineState(com, "the server is gone");
}

void RetryRfc2217Line(uint8_t com, HostLine& line, uint64_t nowMicros)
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

void CloseRfc2217Line(uint8_t /*com*/, HostLine& line)
{
    RemotePortState& remote = line.Remote;
    EndComPortSession(remote.Session);
    if (remote.Connecting >= 0) close(remote.Connecting);
    remote.Connecting = -1;
    if (line.Fd >= 0) close(line.Fd);
    line.Fd = -1;
}

bool Rfc2217LineReadable(const HostLine& line)
{
    return line.Outgoing.size() < UnreadAnswersLimit;
}

const ComPortSession* Rfc2217Session(uint8_t com)
{
    if (com != 1 && com != 2) return nullptr;
    const HostLine& line = HostLines[com - 1];
    return line.Remote.Session.Telnet != nullptr ? &line.Remote.Session : nullptr;
}

const LineOperations Rfc2217LineOperations = {
    .Open = OpenRfc2217Line,
    .End = LoseRfc2217Line,
    .Program = ProgramRfc2217Line,
    .Retry = RetryRfc2217Line,
    .Close = CloseRfc2217Line,
    .Receive = ReceiveRfc2217Line,
    .Send = SendRfc2217Line,
    .Readable = Rfc2217LineReadable,
    .Socket = true,
};
