// Fuzz target: any bytes from a remote serial port's server into its Telnet session. The first
// byte chooses whether the UART's settings are given before the server's bytes (bit 0); the rest
// is the server's stream. Checked: the session never crashes; no more data bytes come out than
// came in; what it answers stays within a fixed multiple of what it read; and data, answers and
// reports do not depend on how the stream was cut into reads (all at once, one byte a read, or
// pieces whose lengths the bytes themselves give).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/lines/telnet_com_port.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "telnet com port fuzzer: %s\n", what);
    std::abort();
}

struct Outcome {
    std::string Data;
    std::string Outgoing;
    ComPortReport Report;
    bool Agreed = false;
    bool Broken = false;
    bool operator==(const Outcome& o) const
    {
        return Data == o.Data && Outgoing == o.Outgoing && Agreed == o.Agreed &&
               Broken == o.Broken && Report.Baud == o.Report.Baud &&
               Report.DataSize == o.Report.DataSize && Report.Parity == o.Report.Parity &&
               Report.StopSize == o.Report.StopSize && Report.Control == o.Report.Control &&
               Report.LineState == o.Report.LineState && Report.ModemState == o.Report.ModemState &&
               Report.Messages == o.Report.Messages;
    }
};

Outcome Run(bool program, const uint8_t* bytes, size_t size, int split)
{
    ComPortSession session;
    StartComPortSession(session);
    if (program) {
        SerialSettings settings;
        settings.Baud = 255;  // FFh in the speed: escaped inside the subnegotiation
        settings.DataBits = 7;
        settings.Parity = 'E';
        settings.StopBits = 2;
        settings.Dtr = true;
        ComPortProgram(session, settings);
    }
    size_t at = 0;
    while (at < size) {
        size_t piece = size - at;
        if (split == 1) piece = 1;
        if (split == 2) piece = std::min<size_t>(piece, 1 + bytes[at] % 13);
        ComPortReceive(session, bytes + at, piece);
        at += piece;
    }
    Outcome outcome{session.Data, session.Outgoing, session.Report, session.Agreed, session.Broken};
    EndComPortSession(session);
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const bool program = (data[0] & 1) != 0;
    const Outcome whole = Run(program, data + 1, size - 1, 0);
    if (whole.Data.size() > size - 1) Fail("more data bytes out than in");
    // Each option request is answered in as many bytes; an agreement to Com Port Control,
    // three bytes, brings the settings, under a hundred.
    if (whole.Outgoing.size() > 40 * size + 256) Fail("answers out of proportion to the input");
    if (!(Run(program, data + 1, size - 1, 1) == whole)) Fail("one byte a read decodes otherwise");
    if (!(Run(program, data + 1, size - 1, 2) == whole)) Fail("pieces decode otherwise");
    return 0;
}
