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
#include "tests/support/loopback_listener.h"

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
