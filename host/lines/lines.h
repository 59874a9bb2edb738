// The COM lines inside host/: the state of each line and the operations of each kind of line
// (serial device, program on a pseudo-terminal, TCP connection, remote serial port), one table
// per kind, that lines.cpp dispatches through.
// COM numbers are 1 and 2; HostLines is indexed by com - 1.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/lines/com_lines.h"
#include "host/lines/tcp_connect.h"
#include "host/lines/telnet_com_port.h"

// A serial device's own state (line_device.cpp).
struct DeviceLineState {
    bool Programmed = false;  // Applied holds what the device was last given
    SerialSettings Applied;
    uint32_t AppliedBaud = 0;
    KeptTermios Original;  // the device's settings as found, given back at the end
};

// A program's own state (line_exec.cpp): the speed its terminal is to report, kept there
// against the program's own restores of older settings.
struct ExecLineState {
    uint32_t Speed = 0;  // 0: none given yet (the kernel's until the UART is programmed)
    uint64_t CheckStepMicros = 0;
    uint64_t NextReceiveCheckMicros = 0;  // what the program writes looks at the speed from then
};

// A remote serial port's own state (line_rfc2217.cpp).
struct RemotePortState {
    ComPortSession Session;
    std::vector<RemoteAddress> Addresses;  // HOST as looked up at the open
    size_t NextAddress = 0;
    int Connecting = -1;  // a connection on its way while the line is lost
    uint64_t ConnectStarted = 0;
    // What the remote port is to have: the speed and format as last taken with DLAB clear, the
    // modem lines and the break as the UART holds them.
    SerialSettings Applied;
};

struct HostLine {
    LineOption Wiring;     // what the command line wired to this port: kind, target, host speed
    std::string Option;    // "--com1" or "--com2", for messages
    int Fd = -1;           // -1 while the line is silent
    std::string Outgoing;  // bytes the UART sent that the line has not taken yet
    pid_t Child = -1;      // exec: the program, until it is reaped at the end
    bool Lost = false;     // device, rfc2217: gone away; tried again from RetryMicros on
    uint64_t RetryMicros = 0;
    bool Paced = false;         // the bytes reach the UART at the line speed (LinePaced)
    std::string SilentBecause;  // why the line is silent, as the user is shown; empty: it works
    // Lent to a host tool: the UART neither gives to the line nor takes from it; what the line
    // receives collects in ToolInput for the tool.
    bool Lent = false;
    std::string ToolInput;
    uint8_t ZmodemMatched = 0;  // how much of a ZMODEM sender's first header the line has seen
    bool ZmodemSeen = false;    // a sender's header came; the line is held until it is answered
    // Each kind's own state; only the kind's own file uses it.
    DeviceLineState Device;
    RemotePortState Remote;
    ExecLineState Exec;
    uint64_t TimerMicros = UINT64_MAX;  // when the kind's Timer is next due
};

extern HostLine HostLines[2];

// What one kind of line does, an operation a routine; lines.cpp calls them through the kind's
// table instead of a switch on the kind in every place. An operation a kind does not have is
// null, and the line then does what every line does (Receive: the bytes to the UART; Send: into
// Outgoing for the next write; Readable: always).
struct LineOperations {
    // Opens the line, or returns false with `message` (without the option's name).
    bool (*Open)(uint8_t com, HostLine& line, std::string& message) = nullptr;
    // The far end went away (read end of file or error): the line falls silent and says why.
    void (*End)(uint8_t com, HostLine& line) = nullptr;
    // The UART's divisor latch, line control or modem control register changed.
    void (*Program)(uint8_t com, HostLine& line) = nullptr;
    // A lost line is tried again (when HostLine::Lost and its time has come).
    void (*Retry)(uint8_t com, HostLine& line, uint64_t nowMicros) = nullptr;
    // The kind's own timed work, once HostLine::TimerMicros has come (it is then UINT64_MAX
    // again until the kind sets it).
    void (*Timer)(uint8_t com, HostLine& line, uint64_t nowMicros) = nullptr;
    void (*Reap)(HostLine& line) = nullptr;                // a program that has ended is reaped
    void (*Close)(uint8_t com, HostLine& line) = nullptr;  // at the end of the run
    // The bytes one read got; true when data bytes reached the UART.
    bool (*Receive)(uint8_t com, HostLine& line, const uint8_t* bytes, size_t count) = nullptr;
    // Bytes the UART sent.
    void (*Send)(uint8_t com, HostLine& line, const uint8_t* bytes, size_t count) = nullptr;
    // A break of about `millis` on the line; false with `message` when the line cannot send one.
    bool (*Break)(uint8_t com, HostLine& line, uint32_t millis, std::string& message) = nullptr;
    // Whether the line may be read now, flow control aside.
    bool (*Readable)(const HostLine& line) = nullptr;
    bool Socket = false;  // written with send(), so that a closed peer raises no SIGPIPE
    // After XOFF the far end is held only while the program's terminal has IXON (a program,
    // which the kernel stops itself); otherwise it is taken to obey XON/XOFF.
    bool HeldOnlyWithIxon = false;
    // Read by a thread beside the machine (line_reader.h) unless paced: a pseudo-terminal, which
    // hands a reader at most 4 KiB at a time.
    bool ReadBeside = false;
};

extern const LineOperations ExecLineOperations;     // line_exec.cpp
extern const LineOperations TcpLineOperations;      // line_tcp.cpp
extern const LineOperations DeviceLineOperations;   // line_device.cpp
extern const LineOperations Rfc2217LineOperations;  // line_rfc2217.cpp

// Data bytes the line received: to the UART, or to the host tool the line is lent to (each
// kind's Receive hands its data bytes on here).
void LineData(uint8_t com, HostLine& line, const uint8_t* bytes, size_t count);
// Writes what waits in Outgoing, waiting at most `millis` for the line to take it.
void FlushOutgoing(uint8_t com, HostLine& line, int millis);

// What the server of a connected rfc2217: line has reported (for the tests); null otherwise.
const ComPortSession* Rfc2217Session(uint8_t com);
