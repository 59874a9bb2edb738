// The event pump behind the machine's hooks: the user's terminal's bytes become keys in a queue
// of the host that feeds the BIOS buffer as it has room (none is lost, a paste arrives whole),
// line bytes move between the UART and the lines, the monitor is redrawn at most 60 times a
// second and whenever the program goes idle, and signals are acted on. An idle machine sleeps
// in poll() here: it uses no CPU.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "host/event_pump.h"
#include "host/key_decoder.h"
#include "host/lines/com_lines.h"
#include "host/monitor.h"
#include "host/session/session.h"
#include "host/tools/host_tools.h"
#include "platform/pc_hardware.h"

namespace {

std::deque<uint16_t> HostKeys;
size_t KeysAhead = 0;  // the keys at the front of HostKeys that went ahead of the queue
std::vector<uint16_t> Decoded;
uint64_t EscapeDeadline = UINT64_MAX;  // when a pending ESC becomes the Esc key
uint64_t LastDrawMicros = 0;
uint64_t NextServicePollMicros = 0;  // ServiceHost looks at the terminal and lines from then
constexpr uint64_t ServicePollMicros = 2000;
bool Ending = false;        // a signal's EndProcess is under way
bool TerminalGone = false;  // the user's terminal read end of file or failed

uint64_t MonotonicMicros()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000 +
           static_cast<uint64_t>(now.tv_nsec) / 1000;
}

const uint64_t StartMicros = MonotonicMicros();
uint64_t PausedMicros = 0;  // time the machine stood still, left out of HostMicros
uint64_t PausedSince = 0;
int Pauses = 0;

// The user's terminal is read only while the queue has room for a whole read's keys (a byte
// makes at most one key, and an ESC held from the read before one more), so that a paste of any
// size beyond a mebibyte waits in the terminal instead of in memory here. Room for a large paste
// keeps F10 going ahead of it: an F10 typed after a paste that overfills the queue is read only
// once the line has taken what the terminal holds before it.
constexpr size_t HostKeyLimit = 1024 * 1024;

bool RoomForARead()
{
    return HostKeys.size() + LinePiece + 1 <= HostKeyLimit;
}

// F10 goes ahead of the keys queued before it (behind other keys that went ahead, in the order
// they came) once more wait than the BIOS buffer holds, so that a paste the line takes slowly
// never keeps the user from leaving a setup screen or MORDAK, while keys typed by hand (Esc, then
// F10) keep their order; a key the host takes for itself is taken at once and never queued.
constexpr size_t AheadOfMoreThan = 15;

bool GoesAhead(uint16_t key)
{
    return key == KeyF10 && HostKeys.size() - KeysAhead > AheadOfMoreThan;
}

// The host's tools have the terminal; the keys typed meanwhile that they did not take are the
// PC's afterwards, in their order (the host key among them opens the menu again).
void RunTools()
{
    RunHostTools();
    Decoded = TakeUnreadHostKeys();
    TakeHostKey(Decoded);
    HostKeys.insert(HostKeys.end(), Decoded.begin(), Decoded.end());
    Decoded.clear();
}

void QueueDecoded()
{
    // The host key and what follows it are the host's menu's, never the PC's.
    TakeHostKey(Decoded);
    // While the terminal is too small to show the PC's screen, typing would be blind: the keys
    // are dropped, all but F10, which still leaves a setup screen or ends MORDAK.
    if (MonitorTooSmall()) std::erase_if(Decoded, [](uint16_t key) { return key != KeyF10; });
    for (const uint16_t key : Decoded) {
        if (GoesAhead(key)) {
            HostKeys.insert(HostKeys.begin() + static_cast<std::ptrdiff_t>(KeysAhead), key);
            ++KeysAhead;
        } else {
            HostKeys.push_back(key);
        }
    }
    Decoded.clear();
    EscapeDeadline = KeyDecoderPending() ? HostMicros() + EscapePauseMicros : UINT64_MAX;
}

// Gives the BIOS buffer what it has room for; true when a key went in.
bool PushKeys()
{
    bool pushed = false;
    while (!HostKeys.empty() && KeyboardPush(HostKeys.front())) {
        HostKeys.pop_front();
        if (KeysAhead > 0) --KeysAhead;
        pushed = true;
    }
    return pushed;
}

void EndOnSignal(int number)
{
    EndHost(static_cast<uint8_t>(128 + number));
}

SignalNotes ActOnSignals()
{
    SignalNotes notes = TakeSignals();
    if (notes.ChildEnded) ReapLineChildren();
    if (notes.Continued) ContinueMonitor();
    // SIGTSTP: the terminal is given back before the stop and taken again after it, keypad mode
    // included, also when the stop does not happen: in a process group that no shell looks
    // after the kernel drops the stop, and no SIGCONT ever comes to take the terminal again.
    if (notes.Suspend) {
        SuspendMonitor();
        StopBySigtstp();
        ContinueMonitor();
    }
    if (notes.Resized) ResizeMonitor();
    if (notes.Terminate != 0) EndOnSignal(notes.Terminate);
    return notes;
}

void ReadTerminal()
{
    uint8_t bytes[LinePiece];
    ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    if (got > 0) {
        TerminalBytes(bytes, static_cast<size_t>(got));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        // The terminal has gone (its window closed): as if it had hung up.
        TerminalGone = true;
        EndOnSignal(SIGHUP);
    }
}

// One ppoll() over the signal pipe, the terminal and the lines, for at most `timeout` (null:
// no limit); true when something arrived for the machine (keys, line bytes, a line that ended)
// or a signal came.
bool Pump(const timespec* timeout)
{
    std::vector<LineWait> lines;
    CollectLineWaits(lines);
    pollfd fds[6];  // the signal pipe, the terminal, and two waits for each line
    nfds_t count = 0;
    int signalIndex = -1;
    int terminalIndex = -1;
    if (SignalFd() >= 0) {
        signalIndex = static_cast<int>(count);
        fds[count++] = {SignalFd(), POLLIN, 0};
    }
    if (MonitorStarted() && !TerminalGone && RoomForARead()) {
        terminalIndex = static_cast<int>(count);
        fds[count++] = {STDIN_FILENO, POLLIN, 0};
    }
    nfds_t firstLine = count;
    bool ready = false;  // a line's input waits already: the poll() only looks
    for (const LineWait& wait : lines) {
        fds[count++] = {wait.Fd, wait.Events, 0};
        ready = ready || wait.Ready;
    }
    if (count == 0) {
        if (timeout != nullptr) ppoll(nullptr, 0, timeout, nullptr);
        return false;
    }
    constexpr timespec Now{};
    if (ppoll(fds, count, ready ? &Now : timeout, nullptr) <= 0) {
        if (!ready) return false;
        for (nfds_t i = 0; i < count; ++i) fds[i].revents = 0;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].Ready) fds[firstLine + i].revents = POLLIN;
    }
    bool arrived = false;
    if (signalIndex >= 0 && fds[signalIndex].revents != 0) arrived = true;
    if (terminalIndex >= 0 && fds[terminalIndex].revents != 0) {
        ReadTerminal();
        arrived = true;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        short revents = fds[firstLine + i].revents;
        uint8_t com = lines[i].Com;
        int before = LineFd(com);
        // A hang-up or an error is reported whatever was asked for: the line is read then even
        // with a full queue, until its end shows, so that poll() does not report it forever.
        if (revents & (POLLHUP | POLLERR)) {
            ReadLine(com, true);
        } else if (revents & POLLIN) {
            ReadLine(com);
        }
        if ((revents & POLLOUT) && LineFd(com) == before) WriteLines();
        if (revents & (POLLIN | POLLHUP | POLLERR)) arrived = true;
    }
    return arrived;
}

// The 60 Hz frame: true when a redraw is waiting for it (`due` is when).
bool RedrawWaiting(uint64_t now, uint64_t& due)
{
    ShowReceiveLosses();
    if (!MonitorChanged()) return false;
    if (now >= LastDrawMicros + RedrawIntervalMicros) {
        DrawMonitor();
        LastDrawMicros = now;
        return false;
    }
    due = LastDrawMicros + RedrawIntervalMicros;
    return true;
}

void PauseEnded(uint64_t now)
{
    if (KeyDecoderPending() && now >= EscapeDeadline) {
        DecodeKeyPause(Decoded);
        QueueDecoded();
    }
}

// The time until `deadline`, to the microsecond: a paced line's character times are shorter
// than a millisecond. Null (no limit) when nothing is due; at most a minute.
const timespec* TimeUntil(uint64_t deadline, uint64_t now, timespec& until)
{
    if (deadline == UINT64_MAX) return nullptr;
    const uint64_t micros = deadline <= now ? 0 : std::min<uint64_t>(deadline - now, 60'000'000);
    until.tv_sec = static_cast<time_t>(micros / 1'000'000);
    until.tv_nsec = static_cast<long>(micros % 1'000'000 * 1000);
    return &until;
}

constexpr timespec NoWait{};

}  // namespace

uint64_t HostMicros()
{
    const uint64_t now = Pauses > 0 ? PausedSince : MonotonicMicros();
    return now - StartMicros - PausedMicros;
}

uint64_t WallMicros()
{
    return MonotonicMicros() - StartMicros;
}

void PauseMachine()
{
    if (Pauses++ == 0) PausedSince = MonotonicMicros();
}

void ResumeMachine()
{
    if (Pauses == 0 || --Pauses > 0) return;
    PausedMicros += MonotonicMicros() - PausedSince;
    // The pump's own deadlines were set in the machine's time, which stood still: the Esc
    // pause and the next frame come as if no time had gone by.
    LastDrawMicros = 0;
}

SignalNotes ServiceSignals()
{
    return ActOnSignals();
}

void EndForSignal(int number)
{
    EndOnSignal(number);
}

void TerminalBytes(const uint8_t* bytes, size_t count)
{
    DecodeKeyBytes(bytes, count, Decoded);
    QueueDecoded();
}

size_t HostKeysWaiting()
{
    return HostKeys.size();
}

void QueueHostKey(uint16_t keyCode)
{
    HostKeys.push_back(keyCode);
    PushKeys();
}

void EndHost(uint8_t exitCode)
{
    if (Ending) return;
    Ending = true;
    EndProcess(exitCode);
}

// Under a flood the machine asks for service every ServiceInterval passes, which is far more
// often than keys can be typed: the poll() for the terminal and the lines is made only once
// every ServicePollMicros of them. Signals need none (their handlers set flags), the line is
// read whenever its queue runs dry, and an idle machine blocks in a poll() at once.
void ServiceHost()
{
    ActOnSignals();
    WriteLines();
    uint64_t now = HostMicros();
    if (now >= NextServicePollMicros) {
        Pump(&NoWait);
        ActOnSignals();
        now = HostMicros();
        NextServicePollMicros = now + ServicePollMicros;
    }
    PauseEnded(now);
    PushKeys();
    if (!Ending) ServiceSession(now);
    if (MonitorStarted() && now >= LastDrawMicros + RedrawIntervalMicros) {
        ShowReceiveLosses();
        if (MonitorChanged()) {
            DrawMonitor();
            LastDrawMicros = now;
        }
    }
    RetryLostLines(now);
    ServiceHostTools(now);
    if (HostToolsWaiting()) RunTools();
}

void BlockHost(uint64_t untilMicros)
{
    for (;;) {
        ActOnSignals();
        WriteLines();
        uint64_t now = HostMicros();
        PauseEnded(now);
        if (PushKeys()) return;
        RetryLostLines(now);
        ServiceHostTools(now);
        if (HostToolsWaiting()) {
            RunTools();
            return;
        }
        // The script's own deadlines end the wait, so that the machine's next service steps it.
        const uint64_t session = Ending ? UINT64_MAX : SessionDeadlineMicros();
        if (now >= untilMicros || now >= session) return;
        uint64_t deadline = std::min(
            {untilMicros, EscapeDeadline, NextLineRetryMicros(), session, NextHostToolMicros()});
        uint64_t redrawDue = UINT64_MAX;
        if (RedrawWaiting(now, redrawDue)) deadline = std::min(deadline, redrawDue);
        timespec until{};
        if (Pump(TimeUntil(deadline, now, until))) {
            ActOnSignals();
            PushKeys();
            if (HostToolsWaiting()) RunTools();
            return;
        }
    }
}

MachineHooks HostHooks()
{
    MachineHooks hooks;
    hooks.RealTimeMicros = HostMicros;
    hooks.Block = BlockHost;
    hooks.Service = ServiceHost;
    hooks.NeedLineInput = LineNeedsInput;
    hooks.LineProgrammed = LineWasProgrammed;
    hooks.AbsentUartWritten = AbsentPortWritten;
    hooks.SpeakerChanged = SoundSpeaker;
    hooks.ProcessEnded = LeaveHost;
    return hooks;
}
