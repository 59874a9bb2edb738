// Signals: a handler only notes what came and writes one byte into a pipe that the event pump
// polls; the pump acts on the notes in the program's own context (a terminating signal becomes
// EndProcess with 128 + its number, so the exit chain runs).
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "host/event_pump.h"

namespace {

int Pipe[2] = {-1, -1};
volatile sig_atomic_t TerminateSignal = 0;
volatile sig_atomic_t Resized = 0;
volatile sig_atomic_t Continued = 0;
volatile sig_atomic_t ChildEnded = 0;
volatile sig_atomic_t Suspend = 0;

// Every signal whose default ends the process and that can be caught, but SIGPIPE and SIGXFSZ
// (ignored, so that they come back as failed writes) and those a fault of the process itself
// raises (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS). The real-time signals
// are added when the handlers are installed.
constexpr int TerminatingSignals[] = {SIGTERM, SIGHUP,    SIGINT,    SIGQUIT, SIGUSR1,
                                      SIGUSR2, SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU,
                                      SIGPWR,  SIGSTKFLT, SIGIO};
constexpr int NotedSignals[] = {SIGWINCH, SIGCHLD, SIGCONT, SIGTSTP};

// Calls `act` with each terminating signal, the real-time ones included.
template <typename Act>
void ForEachTerminatingSignal(Act act)
{
    for (int number : TerminatingSignals) act(number);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) act(number);
}

void NoteSignal(int number)
{
    int saved = errno;
    switch (number) {
        case SIGWINCH: Resized = 1; break;
        case SIGCHLD: ChildEnded = 1; break;
        case SIGCONT: Continued = 1; break;
        case SIGTSTP: Suspend = 1; break;
        default:
            if (TerminateSignal == 0) TerminateSignal = number;
            break;
    }
    if (Pipe[1] >= 0) {
        char byte = 0;
        ssize_t ignored = write(Pipe[1], &byte, 1);  // a full pipe already wakes the pump
        (void)ignored;
    }
    errno = saved;
}

}  // namespace

bool InstallSignalHandlers()
{
    // Without the pipe a signal would wait for whatever woke the pump next: an idle MORDAK
    // would not end on SIGTERM.
    if (Pipe[0] < 0 && pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        Pipe[0] = Pipe[1] = -1;
        return false;
    }
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    // Each handler runs with every other noted signal held back, so that of a burst (several
    // pending at once, as after a stop) the first delivered is the one noted: without it the
    // kernel starts the next handler inside the first, and the last one delivered would win.
    sigemptyset(&action.sa_mask);
    ForEachTerminatingSignal([&](int number) { sigaddset(&action.sa_mask, number); });
    for (int number : NotedSignals) sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    ForEachTerminatingSignal([&](int number) { sigaction(number, &action, nullptr); });
    for (int number : NotedSignals) {
        action.sa_flags = SA_RESTART | (number == SIGCHLD ? SA_NOCLDSTOP : 0);
        sigaction(number, &action, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
    // A file-size limit (ulimit -f) reached by the log or the setup file must come back as a
    // failed write, which the program reports as its own fatal error and leaves through the exit
    // chain, not as a signal that kills the process with the terminal still in raw mode.
    signal(SIGXFSZ, SIG_IGN);
    return true;
}

void StopBySigtstp()
{
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction noted {};
    sigaction(SIGTSTP, &stop, &noted);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(SIGTSTP);  // returns when continued, or at once where the stop is not allowed
    sigaction(SIGTSTP, &noted, nullptr);
}

void ResetSignalsInChild()
{
    ForEachTerminatingSignal([](int number) { signal(number, SIG_DFL); });
    for (int number : NotedSignals) signal(number, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

int SignalFd()
{
    return Pipe[0];
}

SignalNotes TakeSignals()
{
    // The pipe only wakes the pump; it holds bytes only after a handler ran, which set a flag
    // first. Draining it only then spares a read on every pass of the pump.
    const bool noted = TerminateSignal != 0 || Resized || Continued || ChildEnded || Suspend;
    if (Pipe[0] >= 0 && noted) {
        char drain[64];
        while (read(Pipe[0], drain, sizeof drain) > 0) {
        }
    }
    SignalNotes notes;
    notes.Terminate = TerminateSignal;
    if (Resized) {
        Resized = 0;
        notes.Resized = true;
    }
    if (Continued) {
        Continued = 0;
        notes.Continued = true;
    }
    if (ChildEnded) {
        ChildEnded = 0;
        notes.ChildEnded = true;
    }
    if (Suspend) {
        Suspend = 0;
        notes.Suspend = true;
    }
    return notes;
}
