// A program on the line: its standard input and output are the line itself, through a socket
// pair that the host relays untouched both ways (the line's own kind adds only what its
// transport needs: a remote port's FFh doubled), with the machine paused. Its standard error is
// read as progress for the host's row. The host key or Ctrl+C ends it and its process group.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/event_pump.h"
#include "host/lines/com_lines.h"
#include "host/monitor.h"
#include "host/tools/host_tools.h"

namespace {

constexpr size_t RelayPiece = 16 * 1024;
constexpr size_t LineOutgoingRoom = 64 * 1024;  // the program is not read while this waits
constexpr uint64_t ProgressEveryMicros = 100'000;
constexpr int EndGraceMillis = 500;

pid_t Running = -1;  // the program, leader of its own process group, until it is reaped

void NonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Its group is asked to end, then killed after the grace; the program is reaped.
int EndGroup(pid_t pid)
{
    kill(-pid, SIGTERM);
    kill(pid, SIGTERM);
    int status = 0;
    const timespec pause{0, 10'000'000L};
    for (int waited = 0; waited < EndGraceMillis; waited += 10) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            kill(-pid, SIGKILL);
            return status;
        }
        nanosleep(&pause, nullptr);
    }
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return status;
}

[[noreturn]] void StartInChild(const LineProgram& program, int line, int errors)
{
    setpgid(0, 0);
    ResetSignalsInChild();
    dup2(line, STDIN_FILENO);
    dup2(line, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    if (!program.Directory.empty() && chdir(program.Directory.c_str()) != 0) {
        dprintf(STDERR_FILENO, "cannot enter %s: %s\n", program.Directory.c_str(), strerror(errno));
        _exit(126);
    }
    std::vector<char*> argv;
    for (const std::string& a : program.Arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    dprintf(STDERR_FILENO, "cannot run %s: %s\n", argv[0], strerror(errno));
    _exit(127);
}

// The last message of a program's standard error, CR and LF both ending one.
void ReadMessages(std::string& last, std::string& pending, const char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            if (pending.find_first_not_of(' ') != std::string::npos) last = pending;
            pending.clear();
        } else if (static_cast<unsigned char>(bytes[i]) >= 0x20 && pending.size() < 200) {
            pending += bytes[i];
        }
    }
}

std::string StatusText(int status)
{
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("ended by ") + strsignal(WTERMSIG(status));
    return "ended";
}

}  // namespace

ProgramResult RunProgramOnLine(uint8_t com, const LineProgram& program)
{
    ProgramResult result;
    if (program.Arguments.empty()) return result;
    if (!LineWorks(com)) {
        result.Message = "the line is silent";
        return result;
    }
    int pair[2];
    int errors[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        result.Message = std::string("cannot start: ") + strerror(errno);
        return result;
    }
    if (pipe2(errors, O_CLOEXEC) != 0) {
        result.Message = std::string("cannot start: ") + strerror(errno);
        close(pair[0]);
        close(pair[1]);
        return result;
    }
    PauseMachine();
    LendLine(com);
    const pid_t pid = fork();
    if (pid == 0) StartInChild(program, pair[1], errors[1]);
    close(errors[1]);
    if (pid < 0) {
        result.Message = std::string("cannot start: ") + strerror(errno);
        close(pair[0]);
        close(pair[1]);
        close(errors[0]);
        ReturnLine(com, "");
        ResumeMachine();
        return result;
    }
    setpgid(pid, pid);
    Running = pid;
    // The program's end of the pair is kept, so that what it did not read can go to the PC.
    const int ours = pair[0];
    const int theirs = pair[1];
    NonBlocking(ours);
    NonBlocking(errors[0]);

    std::string toProgram;  // from the line, not taken by the program yet
    TransferProgress progress;
    std::string pendingMessage;
    std::string lastMessage;
    bool errorsOpen = true;
    bool inputEnded = false;
    bool cancelled = false;
    int status = 0;
    bool ended = false;
    uint64_t shownMicros = 0;
    char piece[RelayPiece];
    while (!ended) {
        if (ServiceSignals().Resized) RedrawHostRow();
        toProgram += TakeLentInput(com);
        while (!toProgram.empty()) {
            const ssize_t put = send(ours, toProgram.data(), toProgram.size(), MSG_NOSIGNAL);
            if (put <= 0) break;
            toProgram.erase(0, static_cast<size_t>(put));
        }
        // A line that fell silent is the end of the program's input.
        if (!inputEnded && toProgram.empty() && !LineWorks(com)) {
            shutdown(ours, SHUT_WR);
            inputEnded = true;
        }
        while (LineOutgoingWaiting(com) < LineOutgoingRoom) {
            const ssize_t got = recv(ours, piece, sizeof piece, 0);
            if (got <= 0) break;
            SendOnLine(com, reinterpret_cast<const uint8_t*>(piece), static_cast<size_t>(got));
        }
        while (errorsOpen) {
            const ssize_t got = read(errors[0], piece, sizeof piece);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) errorsOpen = false;
            if (got <= 0) break;
            if (program.Transfer)
                ReadTransferProgress(progress, pendingMessage, piece, static_cast<size_t>(got));
            else
                ReadMessages(lastMessage, pendingMessage, piece, static_cast<size_t>(got));
        }
        while (const uint16_t key = TypedHostKey()) {
            if (key == HostToolOptions().HostKey || key == KeyCtrlC) cancelled = true;
        }
        if (cancelled) {
            status = EndGroup(pid);
            ended = true;
            break;
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        const uint64_t now = WallMicros();
        if (now >= shownMicros + ProgressEveryMicros) {
            shownMicros = now;
            const std::string stop = "  (" + HostToolOptions().HostKeyName + " stops)";
            std::string text = program.Transfer ? TransferProgressText(progress, 60)
                                                : program.Title + ": " + lastMessage;
            ShowHostRow(text + stop);
        }
        std::vector<LineWait> waits;
        CollectLineWaits(waits);
        std::vector<pollfd> fds;
        const bool room = LineOutgoingWaiting(com) < LineOutgoingRoom;
        fds.push_back(
            {ours, static_cast<short>((room ? POLLIN : 0) | (toProgram.empty() ? 0 : POLLOUT)), 0});
        // The user's terminal only while it is the monitor (a script without one has none).
        fds.push_back({MonitorStarted() ? STDIN_FILENO : -1, POLLIN, 0});
        if (SignalFd() >= 0) fds.push_back({SignalFd(), POLLIN, 0});
        if (errorsOpen) fds.push_back({errors[0], POLLIN, 0});
        const size_t firstLine = fds.size();
        bool ready = false;  // the line's input waits already: the poll() only looks
        for (const LineWait& wait : waits) {
            fds.push_back({wait.Fd, wait.Events, 0});
            ready = ready || wait.Ready;
        }
        const int polled = poll(fds.data(), fds.size(), ready ? 0 : 50);
        if (polled <= 0 && !ready) continue;
        if (polled < 0) {
            for (pollfd& fd : fds) fd.revents = 0;
        }
        if (fds[1].revents != 0) ReadHostTerminal();
        for (size_t i = 0; i < waits.size(); ++i) {
            const short revents = waits[i].Ready ? POLLIN : fds[firstLine + i].revents;
            if (revents & (POLLHUP | POLLERR))
                ReadLine(waits[i].Com, true);
            else if (revents & POLLIN)
                ReadLine(waits[i].Com);
            if (revents & POLLOUT) WriteLines();
        }
    }
    Running = -1;
    std::string leftover;
    if (cancelled) {
        // A transfer's far end is stopped too, and what it still sends is dropped.
        if (program.Transfer)
            SendOnLine(com, reinterpret_cast<const uint8_t*>(TransferAbort.data()),
                       TransferAbort.size());
        ReturnLine(com, "");
        DiscardLineInput(com, 300, 3000);
        result.Outcome = ProgramOutcome::Cancelled;
        result.Message = program.Title + ": stopped";
    } else {
        // What the program wrote before it ended goes to the line; what it left unread of the
        // line (a prompt right after a transfer's end) goes to the PC.
        for (;;) {
            const ssize_t got = recv(ours, piece, sizeof piece, MSG_DONTWAIT);
            if (got <= 0) break;
            SendOnLine(com, reinterpret_cast<const uint8_t*>(piece), static_cast<size_t>(got));
        }
        for (;;) {
            const ssize_t got = recv(theirs, piece, sizeof piece, MSG_DONTWAIT);
            if (got <= 0) break;
            leftover.append(piece, static_cast<size_t>(got));
        }
        leftover += toProgram;
        leftover += TakeLentInput(com);
        ReturnLine(com, leftover);
        const bool done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        result.Outcome = done ? ProgramOutcome::Done : ProgramOutcome::Failed;
        if (program.Transfer)
            ReadTransferProgress(progress, pendingMessage, "\n", 1);
        else
            ReadMessages(lastMessage, pendingMessage, "\n", 1);
        const std::string& said = program.Transfer ? progress.Last : lastMessage;
        result.Message = program.Title + (done ? ": done" : ": failed, " + StatusText(status));
        if (!done && !said.empty()) result.Message += " (" + said + ")";
    }
    close(ours);
    close(theirs);
    close(errors[0]);
    ResumeMachine();
    return result;
}

void EndLineProgram()
{
    if (Running > 0) EndGroup(Running);
    Running = -1;
}
