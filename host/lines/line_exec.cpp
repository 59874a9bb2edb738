// exec:COMMAND: a program on a pseudo-terminal of 80x24 with TERM=mordak (MORDAK's own
// description, found beside the program and given through TERMINFO_DIRS; vt100-nam or vt100
// where it cannot be found) and LC_CTYPE=C, run by /bin/sh -c, at the UART's speed. When the
// program ends the line falls silent and MORDAK goes on until F10. At every end of MORDAK the
// program's process group is hung up and, after a short grace, killed, whether the program
// itself still runs or not, so that nothing of the session outlives MORDAK; the program is
// reaped only then.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/event_pump.h"
#include "host/lines/line_reader.h"
#include "host/lines/lines.h"
#include "host/monitor.h"
#include "host/session/session.h"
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

// The directory that holds MORDAK's own terminal description, by where the program runs: the
// build directory's share/terminfo for a program run where it was built, the data directory's
// terminfo for an installed one (under a DESTDIR too). Empty when neither holds it. tic files a
// description under its first letter, or that letter's hex code on some systems.
std::string OwnDescriptionDirectory()
{
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    std::string directory(self, static_cast<size_t>(length));
    directory.erase(directory.rfind('/') + 1);
    for (const std::string& candidate :
         {directory + "share/terminfo", directory + MORDAK_TERMINFO_FROM_BINDIR}) {
        if (access((candidate + "/m/mordak").c_str(), R_OK) == 0 ||
            access((candidate + "/6d/mordak").c_str(), R_OK) == 0)
            return candidate;
    }
    return {};
}

// The terminal description the program is given: MORDAK's own, which says exactly what the
// terminal sends and obeys; it has no automatic margins, which is right whether Auto Wrap is on
// or off (a program then never counts on a wrap, and moves to the next line itself). Where it
// cannot be found (a program moved away from its build or installation), the VT100 description
// without automatic margins, or the plain VT100 one.
struct ExecTerminal {
    std::string Name;
    std::string Directory;  // to put before TERMINFO_DIRS; empty: installed where curses looks
};
const ExecTerminal& ExecTerminalDescription()
{
    static const ExecTerminal terminal = [] {
        ExecTerminal found{"mordak", OwnDescriptionDirectory()};
        if (found.Directory.empty() && !TerminalDescribed("mordak"))
            found.Name = TerminalDescribed("vt100-nam") ? "vt100-nam" : "vt100";
        return found;
    }();
    return terminal;
}

// In the program's process: TERM, and where its description is, ahead of every other place.
void DescribeTerminal(const ExecTerminal& terminal)
{
    setenv("TERM", terminal.Name.c_str(), 1);
    if (terminal.Directory.empty()) return;
    const char* others = getenv("TERMINFO_DIRS");
    // An empty entry stands for the system's own directories.
    std::string directories = terminal.Directory + ":" + (others != nullptr ? others : "");
    setenv("TERMINFO_DIRS", directories.c_str(), 1);
}

bool OpenExec(uint8_t /*com*/, HostLine& line, std::string& message)
{
    const ExecTerminal& terminal = ExecTerminalDescription();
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
    if (line.Wiring.Speed == HostSpeed::Given) ApplyExactSpeed(slave, line.Wiring.Baud, applied);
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
        DescribeTerminal(terminal);
        KeepLocaleButCharacterType();
        unsetenv("COLUMNS");
        unsetenv("LINES");
        execl("/bin/sh", "sh", "-c", line.Wiring.Target.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(slave);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    line.Fd = master;
    line.Child = child;
    line.Exec.Speed = applied;
    return true;
}

// The speed the program's terminal reports stays the one it was given. A program that saved
// its terminal's settings before the speed changed puts the old speed back when it gives them
// back: readline does at every Enter when the speed changed while bash waited at its prompt,
// and every later command (and readline's next save) would then see the old speed. So the
// speed is looked at whenever bytes pass either way, and again a few times in the first quarter
// second after the program was sent something, when such a give-back comes; where it differs
// it is put back.
void KeepSpeed(HostLine& line)
{
    if (line.Fd < 0 || line.Exec.Speed == 0 || DeviceBaud(line.Fd) == line.Exec.Speed) return;
    uint32_t applied = 0;
    if (line.Wiring.Speed == HostSpeed::Given)
        ApplyExactSpeed(line.Fd, line.Wiring.Baud, applied);
    else
        ApplyTerminalSpeed(line.Fd, line.Exec.Speed);
}

constexpr uint64_t FirstSpeedCheckMicros = 1'000;
constexpr uint64_t LastSpeedCheckMicros = 256'000;

void CheckSpeedLater(HostLine& line, uint64_t stepMicros)
{
    line.Exec.CheckStepMicros = stepMicros;
    if (line.Exec.Speed != 0 && stepMicros <= LastSpeedCheckMicros)
        line.TimerMicros = HostMicros() + stepMicros;
}

// While the program writes, its speed is looked at once every ReceiveSpeedCheckMicros, not at
// every read: under a flood that would be a system call more for every read.
constexpr uint64_t ReceiveSpeedCheckMicros = 10'000;

bool ReceiveExec(uint8_t com, HostLine& line, const uint8_t* bytes, size_t count)
{
    const uint64_t now = HostMicros();
    if (now >= line.Exec.NextReceiveCheckMicros) {
        KeepSpeed(line);
        line.Exec.NextReceiveCheckMicros = now + ReceiveSpeedCheckMicros;
    }
    LineData(com, line, bytes, count);
    return true;
}

void SendExec(uint8_t /*com*/, HostLine& line, const uint8_t* bytes, size_t count)
{
    line.Outgoing.append(reinterpret_cast<const char*>(bytes), count);
    KeepSpeed(line);
    CheckSpeedLater(line, FirstSpeedCheckMicros);
}

void SpeedCheckDue(uint8_t /*com*/, HostLine& line, uint64_t /*nowMicros*/)
{
    KeepSpeed(line);
    CheckSpeedLater(line, 2 * line.Exec.CheckStepMicros);
}

// Gives the program's pseudo-terminal the UART's speed, which the program reads as its line's;
// one with a host speed keeps that one, and one kept keeps whatever it has.
void ProgramExec(uint8_t com, HostLine& line)
{
    if (line.Wiring.Speed != HostSpeed::Uart) return;
    // As for a device: taken up only with DLAB clear, never at a half-written divisor; the
    // nearest standard speed, since programs know only those (2000 bit/s reads as 1800).
    UartRegisters uart = InspectUart(com);
    if (line.Fd < 0 || (uart.LineControl & LcrDivisorLatchAccess) != 0) return;
    const uint32_t baud = SerialSettingsFor(uart).Baud;
    if (baud == 0) return;
    line.Exec.Speed = NearestStandardBaud(baud);
    ApplyTerminalSpeed(line.Fd, baud);
}

void LetGoOfTerminal(uint8_t com, HostLine& line)
{
    StopLineReader(com);  // before its descriptor goes
    if (line.Fd >= 0) close(line.Fd);
    line.Fd = -1;
}

void EndExec(uint8_t com, HostLine& line)
{
    LetGoOfTerminal(com, line);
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

// Whether a process of the group other than its ended leader still runs (the process table
// read through /proc: a group's members cannot be asked for otherwise).
bool OthersRunIn(pid_t group)
{
    DIR* processes = opendir("/proc");
    if (processes == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(processes)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        // Read with read(): a process that ends meanwhile fails the read (ESRCH), which a file
        // stream would throw.
        const int file = open(("/proc/" + name + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) continue;
        char bytes[512];
        const ssize_t got = read(file, bytes, sizeof bytes - 1);
        close(file);
        if (got <= 0) continue;
        const std::string stat(bytes, static_cast<size_t>(got));
        const size_t end = stat.rfind(')');
        char state = 0;
        long parent = 0;
        long processGroup = 0;
        if (end != std::string::npos &&
            std::sscanf(stat.c_str() + end + 1, " %c %ld %ld", &state, &parent, &processGroup) ==
                3 &&
            processGroup == group && state != 'Z' && state != 'X') {
            found = true;
            break;
        }
    }
    closedir(processes);
    return found;
}

void CloseExec(uint8_t com, HostLine& line)
{
    if (line.Child <= 0) {
        LetGoOfTerminal(com, line);
        return;
    }
    // Closing the master hangs up the program's terminal; the program and its process group
    // (the program leads both) are told so directly as well, in case they have let go of the
    // terminal. What is still there after the grace, a program that ignores SIGHUP included, is
    // killed. The program has not been reaped, even when it ended long ago, so its process id
    // still names its group and no other: the group's background jobs go with it.
    // The program itself is named too: right after the start it may not lead its group yet.
    kill(-line.Child, SIGHUP);
    kill(line.Child, SIGHUP);
    LetGoOfTerminal(com, line);
    const timespec pause{0, HangUpPollMillis * 1'000'000L};
    for (int waited = 0;
         waited < HangUpGraceMillis && (!HasEnded(line.Child) || OthersRunIn(line.Child));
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
    .Timer = SpeedCheckDue,
    .Close = CloseExec,
    .Receive = ReceiveExec,
    .Send = SendExec,
    .HeldOnlyWithIxon = true,
    .ReadBeside = true,
};
