// A Telnet session that carries a remote serial port (Telnet Com Port Control, RFC 2217): the
// Telnet layer (IAC escaping, option negotiation, subnegotiation framing) is libtelnet's; the
// Com Port Control messages on top of it are built and read here. The session knows no socket:
// the server's bytes are handed to ComPortReceive, and what is to go to the server collects in
// Outgoing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/lines/com_lines.h"

struct telnet_t;

// The Com Port Control command codes as the client sends them; the server's replies and
// notifications are the same codes plus ServerOffset.
namespace comport {
constexpr uint8_t Option = 44;  // COM-PORT-OPTION
constexpr uint8_t Signature = 0;
constexpr uint8_t SetBaudRate = 1;
constexpr uint8_t SetDataSize = 2;
constexpr uint8_t SetParity = 3;
constexpr uint8_t SetStopSize = 4;
constexpr uint8_t SetControl = 5;
constexpr uint8_t NotifyLineState = 6;
constexpr uint8_t NotifyModemState = 7;
constexpr uint8_t ServerOffset = 100;

// SET-PARITY values.
constexpr uint8_t ParityNone = 1, ParityOdd = 2, ParityEven = 3, ParityMark = 4, ParitySpace = 5;
// SET-STOPSIZE values.
constexpr uint8_t StopOne = 1, StopTwo = 2, StopOneAndHalf = 3;
// SET-CONTROL values.
constexpr uint8_t NoFlowControl = 1;
constexpr uint8_t BreakOn = 5, BreakOff = 6;
constexpr uint8_t DtrOn = 8, DtrOff = 9;
constexpr uint8_t RtsOn = 11, RtsOff = 12;
}  // namespace comport

// What the server last reported of its port (0: nothing reported yet).
struct ComPortReport {
    uint32_t Baud = 0;
    uint8_t DataSize = 0;
    uint8_t Parity = 0;    // a SET-PARITY value
    uint8_t StopSize = 0;  // a SET-STOPSIZE value
    uint8_t Control = 0;   // the last SET-CONTROL answer
    uint8_t LineState = 0;
    uint8_t ModemState = 0;
    uint32_t Messages = 0;  // well-formed replies and notifications read
};

struct ComPortSession {
    telnet_t* Telnet = nullptr;
    std::string Data;      // the server's data bytes, not yet taken
    std::string Outgoing;  // bytes for the server, not yet taken
    bool Agreed = false;   // the server takes Com Port Control commands (it said DO)
    // The server switched on a compression of its stream that was never agreed: nothing more it
    // sends is read, and the connection is to be dropped.
    bool Broken = false;
    bool HaveWanted = false;  // Wanted holds what the remote port is to have
    SerialSettings Wanted;
    bool HaveSent = false;  // Sent holds what the server was told in this session
    SerialSettings Sent;
    // The port is shared and keeps its settings: no speed, format, flow control or modem lines
    // are ever sent, only a break the program makes.
    bool KeepPort = false;
    ComPortReport Report;
};

// Starts a session on a new connection: asks for COM-PORT-OPTION, binary transmission both ways
// and suppress-go-ahead (into Outgoing). Every other option the server offers or asks for is
// refused. `keepPort`: the remote port's settings are never changed (ComPortSession::KeepPort).
void StartComPortSession(ComPortSession& session, bool keepPort = false);
// Frees the Telnet state; the session can be started again.
void EndComPortSession(ComPortSession& session);
// The server's bytes, in pieces as they were read: data bytes (IAC IAC as one FFh) go to Data,
// the answers negotiation needs to Outgoing, replies and notifications to Report.
void ComPortReceive(ComPortSession& session, const uint8_t* bytes, size_t count);
// Data bytes for the server, each FFh doubled, into Outgoing.
void ComPortSendData(ComPortSession& session, const uint8_t* bytes, size_t count);
// One SET-CONTROL command as it is (a break on or off), outside what ComPortProgram keeps.
void ComPortSendControl(ComPortSession& session, uint8_t value);
// The remote port is to have `settings` (Baud 0: its speed is left alone): what differs from
// what the server was told is sent now, or everything once the server agrees.
void ComPortProgram(ComPortSession& session, const SerialSettings& settings);
