// The COM lines: opening each as its LINE says, and moving bytes between the UART and the far
// end. A line is read only when the UART's queue runs low, one read of at most LinePiece bytes
// at a time, so the far end never runs far ahead of what the UART has taken; what the UART sent
// is written in large pieces, and what the line cannot take yet waits here.
#include "host/lines/lines.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include "platform/pc_hardware.h"

HostLine HostLines[2];

namespace {

// What the UART sent is left in the machine while this much waits for a line that is slow to
// take it (a program that does not read, a device at a low speed).
constexpr size_t OutgoingLimit = 64 * 1024;

constexpr size_t PacedPiece = 16;  // a paced program's line is read a 16550 FIFO at a time

HostLine& LineOf(uint8_t com)
{
    return HostLines[com - 1];
}

// The far end has gone: a program ended, a connection closed, a device went away.
void EndLine(uint8_t com)
{
    HostLine& line = LineOf(com);
    line.Outgoing.clear();
    switch (line.Spec.Kind) {
        case LineKind::Exec:
            EndExecLine(line);
            ShowLineState(com, "the program has ended");
            break;
        case LineKind::Device:
            LoseDeviceLine(com, line);
            ShowLineState(com, "the device is gone");
            break;
        case LineKind::Rfc2217: LoseRfc2217Line(com, line); break;
        case LineKind::Tcp:
            close(line.Fd);
            line.Fd = -1;
            ShowLineState(com, "the far end closed the connection");
            break;
        case LineKind::None: break;
    }
}

// After the UART sent XOFF (and until XON) a line is not read: what its far end sends meanwhile
// waits in the kernel, as it would in a host whose serial driver obeys XON/XOFF, however much
// it wrote before. A device's or a connection's far end is taken to obey; a program's does when
// its terminal has IXON set (the kernel then stops the program itself on XOFF), and otherwise
// its bytes keep coming, as from a host that ignores XOFF.
bool HeldByFlowControl(const HostLine& line)
{
    if (!line.FarEndStopped || line.Fd < 0) return false;
    if (line.Spec.Kind != LineKind::Exec) return true;
    termios settings{};  // the master reports its program's side (the slave's) settings
    return tcgetattr(line.Fd, &settings) == 0 && (settings.c_iflag & IXON) != 0;
}

// A paced line is read a UART FIFO's worth at a time, and only when the UART's queue is empty,
// so that no more than that is on its way when the XOFF goes out: the terminal's ring has 255
// bytes of room left then.
bool PacedLine(const HostLine& line)
{
    return line.Paced && line.Spec.Kind != LineKind::None;
}

// Whether the line is to be read now: not while flow control holds it; otherwise below the low
// water mark, or for a paced line when the UART's queue is empty.
bool WantsReading(uint8_t com, const HostLine& line)
{
    if (HeldByFlowControl(line)) return false;
    if (line.Spec.Kind == LineKind::Rfc2217 && !Rfc2217LineReadable(line)) return false;
    if (PacedLine(line)) return LineQueued(com) == 0;
    return LineQueued(com) < LineLowWater;
}

bool Retryable(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

void WriteLine(uint8_t com)
{
    HostLine& line = LineOf(com);
    if (line.Spec.Kind == LineKind::None) return;
    uint8_t piece[LinePiece];
    while (line.Outgoing.size() < OutgoingLimit && LineSentWaiting(com) > 0) {
        size_t taken = LineTakeSent(com, piece, sizeof piece);
        if (taken == 0) break;
        for (size_t i = 0; i < taken; ++i) {
            if (piece[i] == Xoff) line.FarEndStopped = true;
            if (piece[i] == Xon) line.FarEndStopped = false;
        }
        // A silent line drops what is sent, as a cable to nothing would.
        if (line.Fd < 0) continue;
        if (line.Spec.Kind == LineKind::Rfc2217)
            SendRfc2217Line(com, line, piece, taken);
        else
            line.Outgoing.append(reinterpret_cast<const char*>(piece), taken);
    }
    while (line.Fd >= 0 && !line.Outgoing.empty()) {
        ssize_t written =
            line.Spec.Kind == LineKind::Tcp || line.Spec.Kind == LineKind::Rfc2217
                ? send(line.Fd, line.Outgoing.data(), line.Outgoing.size(), MSG_NOSIGNAL)
                : write(line.Fd, line.Outgoing.data(), line.Outgoing.size());
        if (written > 0) {
            line.Outgoing.erase(0, static_cast<size_t>(written));
        } else if (written < 0 && Retryable(errno)) {
            break;
        } else {
            EndLine(com);
            break;
        }
    }
}

}  // namespace

bool OpenLines(const MachineOptions& options, std::string& message)
{
    for (uint8_t com = 1; com <= 2; ++com) {
        HostLine& line = LineOf(com);
        line = HostLine{};
        line.Spec = options.Lines[com - 1];
        line.Paced = options.Pace;
        line.Option = com == 1 ? "--com1" : "--com2";
        ShowLineState(com, nullptr);
        std::string why;
        bool opened = true;
        switch (line.Spec.Kind) {
            case LineKind::None: break;
            case LineKind::Exec: opened = OpenExecLine(line, why); break;
            case LineKind::Tcp: opened = OpenTcpLine(line, why); break;
            case LineKind::Device: opened = OpenDeviceLine(com, line, why); break;
            case LineKind::Rfc2217: opened = OpenRfc2217Line(com, line, why); break;
        }
        if (!opened) {
            message = line.Option + " " + line.Spec.Text + ": " + why;
            line.Spec.Kind = LineKind::None;
            CloseLines();
            return false;
        }
    }
    return true;
}

void CloseLines()
{
    for (uint8_t com = 1; com <= 2; ++com) {
        HostLine& line = LineOf(com);
        switch (line.Spec.Kind) {
            case LineKind::Exec: CloseExecLine(line); break;
            case LineKind::Device: CloseDeviceLine(com, line); break;
            case LineKind::Rfc2217: CloseRfc2217Line(com, line); break;
            case LineKind::Tcp:
                if (line.Fd >= 0) close(line.Fd);
                line.Fd = -1;
                break;
            case LineKind::None: break;
        }
        line = HostLine{};
    }
}

void WriteLines()
{
    WriteLine(1);
    WriteLine(2);
}

bool ReadLine(uint8_t com, bool evenIfFull)
{
    HostLine& line = LineOf(com);
    WriteLine(com);  // an XOFF or XON the UART sent counts first
    if (line.Fd < 0 || (!evenIfFull && !WantsReading(com, line))) return false;
    uint8_t piece[LinePiece];
    const size_t most = PacedLine(line) ? PacedPiece : sizeof piece;
    ssize_t got = read(line.Fd, piece, most);
    if (got > 0) {
        if (line.Spec.Kind == LineKind::Rfc2217)
            return ReceiveRfc2217Line(com, line, piece, static_cast<size_t>(got));
        LineDeliver(com, piece, static_cast<size_t>(got));
        return true;
    }
    if (got < 0 && Retryable(errno)) return false;
    EndLine(com);  // end of file, or the pseudo-terminal's EIO when its program has ended
    return false;
}

void CollectLineWaits(std::vector<LineWait>& waits)
{
    for (uint8_t com = 1; com <= 2; ++com) {
        const HostLine& line = LineOf(com);
        if (line.Fd < 0) continue;
        short events = 0;
        if (WantsReading(com, line)) events |= POLLIN;
        if (!line.Outgoing.empty()) events |= POLLOUT;
        if (events != 0) waits.push_back({line.Fd, events, com});
    }
}

uint64_t NextLineRetryMicros()
{
    uint64_t next = UINT64_MAX;
    for (const HostLine& line : HostLines) {
        if (line.Lost) next = std::min(next, line.RetryMicros);
    }
    return next;
}

void RetryLostLines(uint64_t nowMicros)
{
    for (uint8_t com = 1; com <= 2; ++com) {
        HostLine& line = LineOf(com);
        if (!line.Lost || nowMicros < line.RetryMicros) continue;
        if (line.Spec.Kind == LineKind::Rfc2217)
            RetryRfc2217Line(com, line, nowMicros);
        else
            RetryDeviceLine(com, line, nowMicros);
    }
}

void ReapLineChildren()
{
    for (HostLine& line : HostLines) {
        if (line.Spec.Kind == LineKind::Exec) ReapExecLine(line);
    }
}

void LineNeedsInput(uint8_t com)
{
    if (com == 1 || com == 2) ReadLine(com);
}

void LineWasProgrammed(uint8_t com)
{
    if (com != 1 && com != 2) return;
    if (LineOf(com).Spec.Kind == LineKind::Device) ProgramDeviceLine(com, LineOf(com));
    if (LineOf(com).Spec.Kind == LineKind::Exec) ProgramExecLine(com, LineOf(com));
    if (LineOf(com).Spec.Kind == LineKind::Rfc2217) ProgramRfc2217Line(com, LineOf(com));
}

int LineFd(uint8_t com)
{
    return com == 1 || com == 2 ? LineOf(com).Fd : -1;
}
