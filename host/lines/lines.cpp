// The COM lines: opening each as its LINE says, and moving bytes between the UART and the far
// end. A line is read only when the UART's queue runs low, one read of at most LineReadPiece
// bytes at a time, so the far end never runs far ahead of what the UART has taken; what the UART
// sent is written in large pieces, and what the line cannot take yet waits here.
#include "host/lines/lines.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "host/lines/line_reader.h"
#include "host/monitor.h"
#include "host/session/session.h"
#include "platform/pc_hardware.h"

HostLine HostLines[2];

namespace {

// What the UART sent is left in the machine while this much waits for a line that is slow to
// take it (a program that does not read, a device at a low speed).
constexpr size_t OutgoingLimit = 64 * 1024;

constexpr size_t PacedPiece = 16;  // a paced line is read a 16550 FIFO at a time

// An unpaced line is read in large pieces: a flood then costs few reads, and the UART's queue
// holds at most LineLowWater + LineReadPiece bytes.
uint8_t ReadPiece[LineReadPiece];

// A line lent to a tool is not read while this much waits for the tool.
constexpr size_t LentInputLimit = 64 * 1024;

// A ZMODEM sender's first header as it starts: ZPAD ZPAD ZDLE, hex header, frame type ZRQINIT.
constexpr char ZmodemSenderStart[] =
    "**\x18"
    "B00";
constexpr uint8_t ZmodemSenderStartLength = sizeof ZmodemSenderStart - 1;
bool WatchingForZmodem = false;

constexpr size_t NoZmodemHeader = SIZE_MAX;

// Where a ZMODEM sender's first header ends in these bytes (the offset after it), or
// NoZmodemHeader; the header may come split over reads: how much of it was seen is kept in the
// line. Outside a partial match only a ZPAD can start one, so a flood of text is skipped to its
// next '*' at once rather than looked at byte by byte.
size_t ZmodemHeaderEnd(HostLine& line, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (line.ZmodemMatched == 0) {
            const void* pad = std::memchr(bytes + i, ZmodemSenderStart[0], count - i);
            if (!pad) return NoZmodemHeader;
            i = static_cast<size_t>(static_cast<const uint8_t*>(pad) - bytes);
        }
        const uint8_t b = bytes[i];
        if (b == static_cast<uint8_t>(ZmodemSenderStart[line.ZmodemMatched])) {
            ++line.ZmodemMatched;
        } else {
            line.ZmodemMatched = b == '*' ? (line.ZmodemMatched == 2 ? 2 : 1) : 0;
        }
        if (line.ZmodemMatched == ZmodemSenderStartLength) {
            line.ZmodemMatched = 0;
            return i + 1;
        }
    }
    return NoZmodemHeader;
}

HostLine& LineOf(uint8_t com)
{
    return HostLines[com - 1];
}

const LineOperations NoLineOperations{};  // none: no UART at that address

const LineOperations& OperationsOf(const HostLine& line)
{
    switch (line.Wiring.Kind) {
        case LineKind::Exec: return ExecLineOperations;
        case LineKind::Tcp: return TcpLineOperations;
        case LineKind::Device: return DeviceLineOperations;
        case LineKind::Rfc2217: return Rfc2217LineOperations;
        case LineKind::None: break;
    }
    return NoLineOperations;
}

// The far end has gone: a program ended, a connection closed, a device went away.
void EndLine(uint8_t com)
{
    HostLine& line = LineOf(com);
    line.Outgoing.clear();
    if (const auto end = OperationsOf(line).End) end(com, line);
}

// After the UART sent XOFF (and until XON) a line is not read: what its far end sends meanwhile
// waits in the kernel, as it would in a host whose serial driver obeys XON/XOFF, however much
// it wrote before. A device's or a connection's far end is taken to obey; a program's does when
// its terminal has IXON set (the kernel then stops the program itself on XOFF), and otherwise
// its bytes keep coming, as from a host that ignores XOFF. The hold follows XOFF and XON as the
// UART transmits them, not as the line takes them: with a far end that does not read what the
// terminal sends (requests whose replies it never takes) the XOFF would wait behind the replies
// while the line is read on and the terminal's receive buffer overflows. The two bytes reach
// the far end in their place among the rest, as it takes them.
bool HeldByFlowControl(uint8_t com, const HostLine& line)
{
    if (LineFlowControlSent(com) != Xoff || line.Fd < 0) return false;
    if (!OperationsOf(line).HeldOnlyWithIxon) return true;
    termios settings{};  // the master reports its program's side (the slave's) settings
    return tcgetattr(line.Fd, &settings) == 0 && (settings.c_iflag & IXON) != 0;
}

// A paced line (--pace, and every serial device and remote serial port, as the machine paces
// them) is read a UART FIFO's worth at a time, and only when the UART's queue is empty, so that
// no more than that is on its way when the XOFF goes out: the terminal's ring has 255 bytes of
// room left then, however much the far end had written before (a board's boot messages, a
// server's buffer). Read in large pieces, the bytes already queued would overflow the ring.
bool PacedLine(const HostLine& line)
{
    return line.Paced;
}

// Whether the line is to be read now: not while flow control holds it; otherwise below the low
// water mark, or for a paced line when the UART's queue is empty.
bool WantsReading(uint8_t com, const HostLine& line)
{
    const auto readable = OperationsOf(line).Readable;
    if (readable && !readable(line)) return false;
    if (line.Lent) return line.ToolInput.size() < LentInputLimit;
    if (line.ZmodemSeen || HeldByFlowControl(com, line)) return false;
    if (PacedLine(line)) return LineQueued(com) == 0;
    return LineQueued(com) < LineLowWater;
}

// Whether the line's next read may be made ahead of the UART's need, as its reader does once a
// read's bytes are delivered: whenever the line would be read, however full the UART's queue.
bool MayReadAhead(uint8_t com, const HostLine& line)
{
    if (line.Fd < 0) return false;
    if (line.Lent) return line.ToolInput.size() < LentInputLimit;
    return !line.ZmodemSeen && !HeldByFlowControl(com, line);
}

// Whether the line is read by a reader beside the machine (line_reader.h), which is started
// here when it is not yet running.
bool ReadBeside(uint8_t com, const HostLine& line)
{
    if (!OperationsOf(line).ReadBeside || PacedLine(line) || line.Fd < 0) return false;
    return StartLineReader(com, line.Fd);
}

bool Retryable(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

void WriteLine(uint8_t com)
{
    HostLine& line = LineOf(com);
    if (line.Wiring.Kind == LineKind::None) return;
    uint8_t piece[LinePiece];
    while (!line.Lent && line.Outgoing.size() < OutgoingLimit && LineSentWaiting(com) > 0) {
        size_t taken = LineTakeSent(com, piece, sizeof piece);
        if (taken == 0) break;
        LineCarried(com, false, piece, taken);
        // A silent line drops what is sent, as a cable to nothing would.
        if (line.Fd < 0) continue;
        if (const auto send = OperationsOf(line).Send)
            send(com, line, piece, taken);
        else
            line.Outgoing.append(reinterpret_cast<const char*>(piece), taken);
    }
    while (line.Fd >= 0 && !line.Outgoing.empty()) {
        ssize_t written =
            OperationsOf(line).Socket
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

// COM2 on the device COM1 has: the exclusive open would call it busy, as if another program had
// it, when it is MORDAK's own other line.
bool SameDeviceAsCom1(uint8_t com, const HostLine& line, std::string& why)
{
    const HostLine& com1 = LineOf(1);
    if (com != 2 || line.Wiring.Kind != LineKind::Device || com1.Wiring.Kind != LineKind::Device)
        return false;
    struct stat first {};
    struct stat second {};
    if (com1.Fd < 0 || fstat(com1.Fd, &first) != 0 ||
        stat(line.Wiring.Target.c_str(), &second) != 0 || first.st_rdev != second.st_rdev)
        return false;
    why = "the device of --com1 too; a device serves one COM line";
    return true;
}

}  // namespace

bool OpenLines(MachineOptions& options, std::string& message)
{
    for (uint8_t com = 1; com <= 2; ++com) {
        HostLine& line = LineOf(com);
        ShowLineState(com, nullptr);
        StopLineReader(com);  // a line opened afresh is read afresh
        line = HostLine{};
        line.Wiring = options.Lines[com - 1];
        line.Option = com == 1 ? "--com1" : "--com2";
        std::string why;
        const auto open = OperationsOf(line).Open;
        const bool opened = !SameDeviceAsCom1(com, line, why) && (!open || open(com, line, why));
        if (!opened) {
            message = line.Option + " " + line.Wiring.Text + ": " + why;
            line.Wiring.Kind = LineKind::None;
            CloseLines();
            return false;
        }
        options.Lines[com - 1].Baud = line.Wiring.Baud;  // a kept device's, as found
        line.Paced = LinePaced(options, com);            // as the machine will pace it
    }
    // A line with a host speed of its own says so from the start.
    ShowMonitorNote(LineStateText());
    return true;
}

void CloseLines()
{
    for (uint8_t com = 1; com <= 2; ++com) {
        HostLine& line = LineOf(com);
        if (const auto close = OperationsOf(line).Close) close(com, line);
        // A line that fell silent is still named as it was, whoever draws the screen last.
        std::string silentBecause = std::move(line.SilentBecause);
        line = HostLine{};
        line.SilentBecause = std::move(silentBecause);
    }
}

void WriteLines()
{
    WriteLine(1);
    WriteLine(2);
}

// The bytes of the line's reader's oldest read, delivered as a direct read's would be.
bool TakeFromReader(uint8_t com, HostLine& line)
{
    const uint8_t* bytes = nullptr;
    size_t count = 0;
    switch (TakeLineRead(com, bytes, count)) {
        case LineReadResult::Waiting: LetLineReadAhead(com, MayReadAhead(com, line)); return false;
        case LineReadResult::Ended: EndLine(com); return false;
        case LineReadResult::Bytes: break;
    }
    bool delivered = true;
    if (const auto receive = OperationsOf(line).Receive)
        delivered = receive(com, line, bytes, count);
    else
        LineData(com, line, bytes, count);
    LetLineReadAhead(com, MayReadAhead(com, line));
    return delivered;
}

bool ReadLine(uint8_t com, bool evenIfFull)
{
    HostLine& line = LineOf(com);
    WriteLine(com);  // what the UART sent goes out first
    if (line.Fd < 0 || (!evenIfFull && !WantsReading(com, line))) return false;
    if (ReadBeside(com, line)) return TakeFromReader(com, line);
    const size_t most = PacedLine(line) && !line.Lent ? PacedPiece : sizeof ReadPiece;
    ssize_t got = read(line.Fd, ReadPiece, most);
    if (got > 0) {
        if (const auto receive = OperationsOf(line).Receive)
            return receive(com, line, ReadPiece, static_cast<size_t>(got));
        LineData(com, line, ReadPiece, static_cast<size_t>(got));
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
        const bool beside = ReadBeside(com, line);
        if (beside) LetLineReadAhead(com, MayReadAhead(com, line));
        if (WantsReading(com, line)) {
            if (!beside) {
                events |= POLLIN;
            } else if (const int fd = ArmLineReadWait(com); fd >= 0) {
                waits.push_back({fd, POLLIN, com});
            } else {
                waits.push_back({-1, POLLIN, com, true});
            }
        }
        if (!line.Outgoing.empty()) events |= POLLOUT;
        if (events != 0) waits.push_back({line.Fd, events, com});
    }
}

uint64_t NextLineRetryMicros()
{
    uint64_t next = UINT64_MAX;
    for (const HostLine& line : HostLines) {
        if (line.Lost) next = std::min(next, line.RetryMicros);
        next = std::min(next, line.TimerMicros);
    }
    return next;
}

void RetryLostLines(uint64_t nowMicros)
{
    for (uint8_t com = 1; com <= 2; ++com) {
        HostLine& line = LineOf(com);
        if (line.TimerMicros <= nowMicros) {
            line.TimerMicros = UINT64_MAX;
            if (const auto timer = OperationsOf(line).Timer) timer(com, line, nowMicros);
        }
        if (!line.Lost || nowMicros < line.RetryMicros) continue;
        if (const auto retry = OperationsOf(line).Retry) retry(com, line, nowMicros);
    }
}

void ReapLineChildren()
{
    for (HostLine& line : HostLines) {
        if (const auto reap = OperationsOf(line).Reap) reap(line);
    }
}

void LineNeedsInput(uint8_t com)
{
    if (com == 1 || com == 2) ReadLine(com);
}

void LineWasProgrammed(uint8_t com)
{
    if (com != 1 && com != 2) return;
    PortProgrammed(com);
    if (const auto program = OperationsOf(LineOf(com)).Program) program(com, LineOf(com));
}

void LineData(uint8_t com, HostLine& line, const uint8_t* bytes, size_t count)
{
    if (line.Lent) {
        line.ToolInput.append(reinterpret_cast<const char*>(bytes), count);
        return;
    }
    if (WatchingForZmodem && !line.ZmodemSeen) {
        const size_t end = ZmodemHeaderEnd(line, bytes, count);
        if (end != NoZmodemHeader) {
            // What came before the header is the PC's; the header and the rest of this read
            // are the receiver's, which answers afresh, and the sender repeats it.
            line.ZmodemSeen = true;
            const size_t before =
                end >= ZmodemSenderStartLength ? end - ZmodemSenderStartLength : 0;
            if (before > 0) {
                LineDeliver(com, bytes, before);
                LineCarried(com, true, bytes, before);
            }
            return;
        }
    }
    LineDeliver(com, bytes, count);
    LineCarried(com, true, bytes, count);
}

void FlushOutgoing(uint8_t com, HostLine& line, int millis)
{
    WriteLine(com);
    for (int waited = 0; line.Fd >= 0 && !line.Outgoing.empty() && waited < millis; waited += 10) {
        pollfd wait{line.Fd, POLLOUT, 0};
        poll(&wait, 1, 10);
        WriteLine(com);
    }
}

LineKind LineKindOf(uint8_t com)
{
    return com == 1 || com == 2 ? LineOf(com).Wiring.Kind : LineKind::None;
}

bool LineWorks(uint8_t com)
{
    return LineFd(com) >= 0;
}

bool SendLineBreak(uint8_t com, uint32_t millis, std::string& message)
{
    if (LineKindOf(com) == LineKind::None) {
        message = "there is no line on this port";
        return false;
    }
    HostLine& line = LineOf(com);
    const auto lineBreak = OperationsOf(line).Break;
    if (!lineBreak) {
        message = line.Wiring.Kind == LineKind::Tcp ? "a tcp: connection has no break"
                                                    : "a program's line (exec:) has no break";
        return false;
    }
    if (line.Fd < 0) {
        message = "the line is silent";
        return false;
    }
    // What was sent before the break goes out before it.
    FlushOutgoing(com, line, 2000);
    return lineBreak(com, line, millis, message);
}

void SendOnLine(uint8_t com, const uint8_t* bytes, size_t count)
{
    if (LineKindOf(com) == LineKind::None) return;
    HostLine& line = LineOf(com);
    if (line.Fd < 0) return;
    if (const auto send = OperationsOf(line).Send)
        send(com, line, bytes, count);
    else
        line.Outgoing.append(reinterpret_cast<const char*>(bytes), count);
    WriteLine(com);
}

size_t LineOutgoingWaiting(uint8_t com)
{
    return LineKindOf(com) == LineKind::None ? 0 : LineOf(com).Outgoing.size();
}

void LendLine(uint8_t com)
{
    if (LineKindOf(com) == LineKind::None) return;
    HostLine& line = LineOf(com);
    FlushOutgoing(com, line, 2000);
    line.Lent = true;
    line.ZmodemSeen = false;
    line.ZmodemMatched = 0;
    line.ToolInput.clear();
}

std::string TakeLentInput(uint8_t com)
{
    if (LineKindOf(com) == LineKind::None) return {};
    return std::exchange(LineOf(com).ToolInput, std::string());
}

void DiscardLineInput(uint8_t com, int quietMillis, int mostMillis)
{
    if (LineKindOf(com) == LineKind::None) return;
    HostLine& line = LineOf(com);
    const bool lent = line.Lent;
    line.Lent = true;  // what is read collects here, away from the UART
    int quiet = 0;
    for (int waited = 0; line.Fd >= 0 && quiet < quietMillis && waited < mostMillis; waited += 10) {
        pollfd wait{LineInputFd(com), POLLIN, 0};
        if (poll(&wait, 1, 10) > 0) {
            ReadLine(com, true);
            line.ToolInput.clear();
            quiet = 0;
        } else {
            quiet += 10;
        }
    }
    line.ToolInput.clear();
    line.Lent = lent;
}

void ReturnLine(uint8_t com, const std::string& leftover)
{
    if (LineKindOf(com) == LineKind::None) return;
    HostLine& line = LineOf(com);
    FlushOutgoing(com, line, 2000);
    line.Lent = false;
    line.ToolInput.clear();
    if (!leftover.empty()) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(leftover.data());
        LineDeliver(com, bytes, leftover.size());
        LineCarried(com, true, bytes, leftover.size());
    }
}

void WatchForZmodem(bool on)
{
    WatchingForZmodem = on;
}

bool ZmodemSenderSeen(uint8_t com)
{
    return LineKindOf(com) != LineKind::None && LineOf(com).ZmodemSeen;
}

void AnswerZmodemSender(uint8_t com)
{
    if (LineKindOf(com) == LineKind::None) return;
    LineOf(com).ZmodemSeen = false;
    LineOf(com).ZmodemMatched = 0;
}

int LineFd(uint8_t com)
{
    return com == 1 || com == 2 ? LineOf(com).Fd : -1;
}

int LineInputFd(uint8_t com)
{
    if (com != 1 && com != 2) return -1;
    const HostLine& line = LineOf(com);
    if (!ReadBeside(com, line)) return line.Fd;
    LetLineReadAhead(com, MayReadAhead(com, line));
    return LineReadWaitFd(com);
}
