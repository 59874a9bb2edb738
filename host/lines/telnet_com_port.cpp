// The Com Port Control messages of a remote serial port's Telnet session, on libtelnet: the
// negotiation asked for at the start, the SET commands built from the UART's settings, and the
// server's replies and notifications read back. libtelnet's event handler is the one routine
// pointer here; it is how that library hands over what it decoded.
#include "host/lines/telnet_com_port.h"

#include <libtelnet.h>

namespace {

// The options this side takes part in: binary transmission and suppress-go-ahead both ways,
// COM-PORT-OPTION on this side only. libtelnet refuses every other option (WONT and DONT).
const telnet_telopt_t Options[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {comport::Option, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

void SendCommand(ComPortSession& session, uint8_t command, const uint8_t* value, size_t count)
{
    char message[5] = {static_cast<char>(command)};
    for (size_t i = 0; i < count && i < 4; ++i) message[1 + i] = static_cast<char>(value[i]);
    telnet_subnegotiation(session.Telnet, comport::Option, message, 1 + count);
}

void SendByte(ComPortSession& session, uint8_t command, uint8_t value)
{
    SendCommand(session, command, &value, 1);
}

uint8_t ParityCode(char parity)
{
    switch (parity) {
        case 'O': return comport::ParityOdd;
        case 'E': return comport::ParityEven;
        case 'M': return comport::ParityMark;
        case 'S': return comport::ParitySpace;
        default: return comport::ParityNone;
    }
}

// Two stop bits with five data bits are one and a half, as on the 8250.
uint8_t StopCode(const SerialSettings& s)
{
    if (s.StopBits != 2) return comport::StopOne;
    return s.DataBits == 5 ? comport::StopOneAndHalf : comport::StopTwo;
}

// What differs from what the server was told, or everything in a session's first programming
// (then also no flow control of the remote port's own: the program does XON/XOFF itself).
void SendChanges(ComPortSession& session)
{
    if (!session.Agreed || !session.HaveWanted || session.Broken) return;
    const SerialSettings& want = session.Wanted;
    const SerialSettings& sent = session.Sent;
    const bool all = !session.HaveSent;
    if (session.KeepPort) {
        // A shared port: only a break, when the program starts or ends one.
        if (want.Break != sent.Break)
            SendByte(session, comport::SetControl,
                     want.Break ? comport::BreakOn : comport::BreakOff);
        session.Sent.Break = want.Break;
        session.HaveSent = true;
        return;
    }
    if (all) SendByte(session, comport::SetControl, comport::NoFlowControl);
    if (want.Baud != 0 && (all || want.Baud != sent.Baud)) {
        const uint8_t baud[4] = {
            static_cast<uint8_t>(want.Baud >> 24), static_cast<uint8_t>(want.Baud >> 16),
            static_cast<uint8_t>(want.Baud >> 8), static_cast<uint8_t>(want.Baud)};
        SendCommand(session, comport::SetBaudRate, baud, 4);
    }
    if (all || want.DataBits != sent.DataBits)
        SendByte(session, comport::SetDataSize, want.DataBits);
    if (all || want.Parity != sent.Parity)
        SendByte(session, comport::SetParity, ParityCode(want.Parity));
    if (all || StopCode(want) != StopCode(sent))
        SendByte(session, comport::SetStopSize, StopCode(want));
    if (all || want.Dtr != sent.Dtr)
        SendByte(session, comport::SetControl, want.Dtr ? comport::DtrOn : comport::DtrOff);
    if (all || want.Rts != sent.Rts)
        SendByte(session, comport::SetControl, want.Rts ? comport::RtsOn : comport::RtsOff);
    if (all || want.Break != sent.Break)
        SendByte(session, comport::SetControl, want.Break ? comport::BreakOn : comport::BreakOff);
    session.Sent = want;
    if (want.Baud == 0) session.Sent.Baud = sent.Baud;
    session.HaveSent = true;
}

// One COM-PORT-OPTION subnegotiation from the server; one that is too short is left unread.
void ReadServerMessage(ComPortSession& session, const uint8_t* body, size_t size)
{
    if (size < 2) return;
    ComPortReport& report = session.Report;
    switch (body[0]) {
        case comport::ServerOffset + comport::SetBaudRate:
            if (size < 5) return;
            report.Baud = static_cast<uint32_t>(body[1]) << 24 |
                          static_cast<uint32_t>(body[2]) << 16 |
                          static_cast<uint32_t>(body[3]) << 8 | body[4];
            break;
        case comport::ServerOffset + comport::SetDataSize: report.DataSize = body[1]; break;
        case comport::ServerOffset + comport::SetParity: report.Parity = body[1]; break;
        case comport::ServerOffset + comport::SetStopSize: report.StopSize = body[1]; break;
        case comport::ServerOffset + comport::SetControl: report.Control = body[1]; break;
        case comport::ServerOffset + comport::NotifyLineState: report.LineState = body[1]; break;
        case comport::ServerOffset + comport::NotifyModemState: report.ModemState = body[1]; break;
        default: return;  // a signature, flow control, a purge: nothing this side needs
    }
    ++report.Messages;
}

void OnTelnetEvent(telnet_t*, telnet_event_t* event, void* user)
{
    ComPortSession& session = *static_cast<ComPortSession*>(user);
    if (session.Broken) return;
    switch (event->type) {
        case TELNET_EV_DATA: session.Data.append(event->data.buffer, event->data.size); break;
        case TELNET_EV_SEND: session.Outgoing.append(event->data.buffer, event->data.size); break;
        case TELNET_EV_DO:
            if (event->neg.telopt == comport::Option) {
                session.Agreed = true;
                session.HaveSent = false;
                SendChanges(session);
            }
            break;
        case TELNET_EV_DONT:
            if (event->neg.telopt == comport::Option) session.Agreed = false;
            break;
        case TELNET_EV_SUBNEGOTIATION:
            if (event->sub.telopt == comport::Option)
                ReadServerMessage(session, reinterpret_cast<const uint8_t*>(event->sub.buffer),
                                  event->sub.size);
            break;
        case TELNET_EV_COMPRESS: session.Broken = true; break;
        default: break;  // warnings and errors: libtelnet goes on with the next byte
    }
}

}  // namespace

void StartComPortSession(ComPortSession& session, bool keepPort)
{
    EndComPortSession(session);
    session = ComPortSession{};
    session.KeepPort = keepPort;
    session.Telnet = telnet_init(Options, OnTelnetEvent, 0, &session);
    if (session.Telnet == nullptr) {
        session.Broken = true;
        return;
    }
    telnet_negotiate(session.Telnet, TELNET_WILL, comport::Option);
    telnet_negotiate(session.Telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(session.Telnet, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(session.Telnet, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(session.Telnet, TELNET_DO, TELNET_TELOPT_SGA);
}

void EndComPortSession(ComPortSession& session)
{
    if (session.Telnet != nullptr) telnet_free(session.Telnet);
    session.Telnet = nullptr;
}

void ComPortReceive(ComPortSession& session, const uint8_t* bytes, size_t count)
{
    if (session.Telnet == nullptr || session.Broken) return;
    telnet_recv(session.Telnet, reinterpret_cast<const char*>(bytes), count);
}

void ComPortSendData(ComPortSession& session, const uint8_t* bytes, size_t count)
{
    if (session.Telnet == nullptr || session.Broken) return;
    telnet_send(session.Telnet, reinterpret_cast<const char*>(bytes), count);
}

void ComPortSendControl(ComPortSession& session, uint8_t value)
{
    if (session.Telnet == nullptr || session.Broken || !session.Agreed) return;
    SendByte(session, comport::SetControl, value);
}

void ComPortProgram(ComPortSession& session, const SerialSettings& settings)
{
    session.Wanted = settings;
    session.HaveWanted = true;
    if (session.Telnet != nullptr) SendChanges(session);
}
