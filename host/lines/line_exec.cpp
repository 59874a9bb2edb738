// exec:COMMAND: a program on a pseudo-terminal of 80x24 with TERM=vt100-nam (a VT100 without
// automatic margins; vt100 where that is not installed) and LC_CTYPE=C, run by /bin/sh -c, at
// the UART's speed. When the program ends the line falls silent and MORDAK goes on until F10; the
// program is reaped. When MORDAK ends first, the program and its process group are hung up and,
// after a short grace, killed, so that nothing of the session outlives MORDAK.
#include <errno.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <cstdlib>
#include <cstring>

#include "host/event_pump.h"
#include "host/lines/lines.h"
#include "host/monitor.h"
#include "platform/pc_hardware.h"

namespace {

// How long a hung-up program has to end by itself before it and its group are killed.
constexpr int HangUpGraceMillis = 500;
constexpr int HangUpPollMillis = 10;

constexpr unsigned short ExecRows = 24;
constexpr unsigned short ExecColumns = 80;

constexpr const char* LocaleCategories[] = {
    "LC_COLLATE", "LC_MESSAGES", "LC_MONETARY",  "LC_NUMERIC",     "LC_TIME",          "LC_PAPER",
    "LC_NAME",    "LC_ADDRESS",  "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};

// A VT100 shows single bytes, not UTF-8: the program's character type is the plain C one, so it
// writes ASCII (line drawing through the VT100's own character sets) and no multi-byte character
// lands on the screen as several code page 437 glyphs. The rest of the user's locale stays; an
// LC_ALL, which would override LC_CTYPE, is given as LANG with no other category beside it.
void KeepLocaleButCharacterType()
{
    if (const char* all = getenv("LC_ALL"); all != nullptr && *all != '\0') {
        setenv("LANG", all, 1);
        for (const char* category : LocaleCategories) unsetenv(category);
    }
    unsetenv("LC_ALL");
    setenv("LC_CTYPE", "C", 1);
}

// The terminal description the program is given. MORDAK keeps the cursor in the last column at
// the right margin while Auto Wrap is off, and wraps when it is on: a VT100 description without
// automatic margins is right in both states (a program then never counts on a wrap, and moves
// to the next line itself). Where that description is not installed, the plain VT100 one.
const char* ExecTerminalName()
{
    static const char* const name = TerminalDescribed("vt100-nam") ? "vt100-nam" : "vt100";
    return name;
}

bool OpenExec(uint8_t /*com*/, HostLine& line, std::string& message)
{
    const char* terminalName = ExecTerminalName();
    struct winsize size {};
    size.ws_row = ExecRows;
    size.ws_col = ExecColumns;
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        message = std::string("cannot start a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    // A host speed is the terminal's before the program can read it, and stays.
    uint32_t applied = 0;
    if (line.Spec.Speed == HostSpeed::Given) ApplyExactSpeed(slave, line.Spec.Baud, applied);
    pid_t child = fork();
    if (child < 0) {
        message = std::string("cannot start a pseudo-terminal: ") + std::strerror(errno);
        close(master);
        close(slave);
        return false;
    }
    if (child == 0) {
        close(master);
        if (login_tty(slave) != 0) _exit(127);
        ResetSignalsInChild();
        setenv("TERM", terminalName, 1);
        KeepLocaleButCharacterType();
        unsetenv("COLUMNS");
        unsetenv("LINES");
        execl("/bin/sh", "sh", "-c", line.Spec.Target.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(slave);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    line.Fd = master;
    line.Child = child;
    return true;
}

// Gives the program's pseudo-terminal the UART's speed, which the program reads as its line's;
// one with a host speed (or kept) keeps the speed it has.
void ProgramExec(uint8_t com, HostLine& line)
{
    if (line.Spec.Speed != HostSpeed::Uart) return;
    // As for a device: taken up only with DLAB clear, never at a half-written divisor; the
    // nearest standard speed, since programs know only those (2000 bit/s reads as 1800).
    UartRegisters uart = InspectUart(com);
    if (line.Fd < 0 || (uart.LineControl & LcrDivisorLatchAccess) != 0) return;
    ApplyTerminalSpeed(line.Fd, SerialSettingsFor(uart).Baud);
}

// A program that has ended is reaped.
void ReapExec(HostLine& line)
{
    if (line.Child > 0 && waitpid(line.Child, nullptr, WNOHANG) == line.Child) line.Child = -1;
}

// The pseudo-terminal is let go; the program is reaped when it has ended.
void LetGoOfTerminal(HostLine& line)
{
    if (line.Fd >= 0) close(line.Fd);
    line.Fd = -1;
    ReapExec(line);
}

void EndExec(uint8_t com, HostLine& line)
{
    LetGoOfTerminal(line);
    ShowLineState(com, "the program has ended");
}

// Whether the program has ended, without reaping it: until it is reaped its process id cannot
// be taken again, so it still names the program's process group.
bool HasEnded(pid_t child)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child;
}

void CloseExec(uint8_t /*com*/, HostLine& line)
{
    if (line.Child <= 0) {
        LetGoOfTerminal(line);
        return;
    }
    // Closing the master hangs up the program's terminal; the program and its process group
    // (forkpty made it the leader of both) are told so directly as well, in case they have let
    // go of the terminal. What is still there after the grace, a program that ignores SIGHUP
    // included, is killed.
    // The program itself is named too: right after the start it may not lead its group yet.
    kill(-line.Child, SIGHUP);
    kill(line.Child, SIGHUP);
    if (line.Fd >= 0) close(line.Fd);
    line.Fd = -1;
    const timespec pause{0, HangUpPollMillis * 1'000'000L};
    for (int waited = 0; waited < HangUpGraceMillis && !HasEnded(line.Child);
         waited += HangUpPollMillis) {
        nanosleep(&pause, nullptr);
    }
    kill(-line.Child, SIGKILL);
    kill(line.Child, SIGKILL);
    waitpid(line.Child, nullptr, 0);
    line.Child = -1;
}

}  // namespace

const LineOperations ExecLineOperations = {
    .Open = OpenExec,
    .End = EndExec,
    .Program = ProgramExec,
    .Reap = ReapExec,
    .Close = CloseExec,
    .HeldOnlyWithIxon = true,
};
