// COM1 wired to a host line for the line tests: the machine powered on with the host's hooks,
// the program's side of the UART as it receives, and a listener of the test on 127.0.0.1 for the
// lines that connect. Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "host/command_line.h"
#include "host/event_pump.h"
#include "host/lines/com_lines.h"

inline constexpr uint16_t Com1Data = 0x3F8;
inline constexpr uint16_t Com1LineControl = 0x3FB;
inline constexpr uint16_t Com1ModemControl = 0x3FC;
inline constexpr uint16_t Com1LineStatus = 0x3FD;
inline constexpr int PatienceMillis = 20'000;  // for programs and connections outside the test

// Wires COM1 to `line` (COM2 none) and powers the machine on with the host's hooks, its time
// machine time unless `realTime`.
inline void Wire(const std::string& line, bool realTime = false)
{
    MachineOptions options;
    std::string message;
    ASSERT_TRUE(ParseLine(line, options.Lines[0], message)) << message;
    ASSERT_TRUE(OpenLines(options, message)) << message;
    MachineConfig config = MachineConfigFor(options);
    config.RealTime = realTime;
    PowerOn(config, HostHooks());
}

// The program's side: keyboard status calls (the UART takes a byte from the line at each) and
// the receive buffer, until `wanted` has come or the line has fallen silent and nothing is left;
// the line is waited on `pollMillis` at a time.
inline std::string ReceiveUntil(const std::string& wanted, int pollMillis = 20)
{
    std::string got;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(PatienceMillis);
    while (std::chrono::steady_clock::now() < deadline && got.find(wanted) == std::string::npos) {
        uint16_t key = 0;
        BiosKeyStatus(key);
        if (PortIn(Com1LineStatus) & 0x01) {
            got += static_cast<char>(PortIn(Com1Data));
            continue;
        }
        if (LineFd(1) < 0 && LineQueued(1) == 0) break;
        pollfd wait{LineFd(1), POLLIN, 0};
        poll(&wait, 1, pollMillis);
    }
    return got;
}

// A listener of the test on 127.0.0.1, on a port of the system's choosing or a given one.
struct LoopbackListener {
    int Fd = -1;
    uint16_t Port = 0;
    explicit LoopbackListener(uint16_t port = 0)
    {
        Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        socklen_t length = sizeof address;
        if (bind(Fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(Fd, 1) != 0)
            return;
        getsockname(Fd, reinterpret_cast<sockaddr*>(&address), &length);
        Port = ntohs(address.sin_port);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    // The next connection, or -1 when none comes in time.
    int Accept() const
    {
        pollfd wait{Fd, POLLIN, 0};
        if (poll(&wait, 1, PatienceMillis) != 1) return -1;
        return accept4(Fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    ~LoopbackListener()
    {
        if (Fd >= 0) close(Fd);
    }
};
