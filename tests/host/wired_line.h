// COM1 wired to a host line for the line tests: the machine powered on with the host's hooks,
// the program's side of the UART as it programs it, sends and receives, and a listener of the
// test on 127.0.0.1 for the lines that connect. Every wait is bounded.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>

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

// Wires COM1 to `line` (COM2 none) and powers the machine on with the host's hooks, its time
// machine time unless `realTime`; `hostSpeed` as --com1-speed takes it (N or keep).
inline void Wire(const std::string& line, bool realTime = false, const std::string& hostSpeed = "")
{
    MachineOptions options;
    std::string message;
    if (hostSpeed.empty()) {
        ASSERT_TRUE(ParseLine(line, options.Lines[0], message)) << message;
    } else {
        const char* arguments[] = {"mordak", "--com1", line.c_str(), "--com1-speed",
                                   hostSpeed.c_str()};
        ASSERT_EQ(ParseCommandLine(5, arguments, options, message), CommandLineResult::Run)
            << message;
    }
    ASSERT_TRUE(OpenLines(options, message)) << message;
    MachineConfig config = MachineConfigFor(options);
    config.RealTime = realTime;
    PowerOn(config, HostHooks());
}

// The program's OpenPort: the divisor with DLAB set, then the format, then DTR, RTS and OUT2.
inline void ProgramUart(uint16_t divisor, uint8_t lineControl)
{
    PortOut(Com1LineControl, 0x80 | lineControl);
    PortOut(Com1Data, divisor & 0xFF);
    PortOut(Com1Data + 1, divisor >> 8);
    PortOut(Com1LineControl, lineControl);
    PortOut(Com1ModemControl, 0x0B);
}

// Sending as the program does: each byte when the holding register is empty again; once the
// last has gone, the host writes what the line got.
inline void Send(const std::string& bytes)
{
    for (char c : bytes) {
        while (!(PortIn(Com1LineStatus) & 0x20)) {
        }
        PortOut(Com1Data, static_cast<uint8_t>(c));
    }
    while (!(PortIn(Com1LineStatus) & 0x40)) {
    }
    WriteLines();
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
        pollfd wait{LineInputFd(1), POLLIN, 0};
        poll(&wait, 1, pollMillis);
    }
    return got;
}
