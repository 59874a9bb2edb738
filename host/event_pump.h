// The event pump behind the machine's hooks in a real run: the host's clock, servicing and
// blocking, the key queue; and the signals and the way out it acts on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine.h"

// ---- The event pump (event_pump.cpp) -----------------------------------------------------------

constexpr uint64_t RedrawIntervalMicros = 1'000'000 / 60;

uint64_t HostMicros();  // monotonic microseconds since the host started
// MachineHooks::Service: reads the terminal and the lines without waiting, gives keys to the
// BIOS buffer, writes what the UART sent, redraws when a frame is due, acts on signals.
void ServiceHost();
// MachineHooks::Block: sleeps in poll() on the terminal and the lines until something arrives
// for the machine or `untilMicros` (machine time) comes; redraws while it waits.
void BlockHost(uint64_t untilMicros);
// Keys decoded but not yet taken by the BIOS buffer.
size_t HostKeysWaiting();
// Feeds bytes as if the user's terminal had sent them (the tests use it).
void TerminalBytes(const uint8_t* bytes, size_t count);
// A key from the session's script: it joins the user's keys in the same queue to the BIOS.
void QueueHostKey(uint16_t keyCode);
// Ends the program through its exit chain with `exitCode`, once (a signal, the script's end).
void EndHost(uint8_t exitCode);
MachineHooks HostHooks();
// While the host's own tools have the terminal (the host key's menu, a program on the line) the
// machine stands still: HostMicros, its clock, does not move from PauseMachine to ResumeMachine
// (pairs may nest), so the program finds no time gone by and nothing due.
void PauseMachine();
void ResumeMachine();
// The monotonic clock with the pauses in it, for the tools' own timing.
uint64_t WallMicros();
// The signals acted on as the pump acts on them (an ending signal ends the program through the
// exit chain, a resize redraws the PC's screen); what they noted is returned.
struct SignalNotes;
SignalNotes ServiceSignals();
// The program ends as for `number` (the user's terminal gone is SIGHUP), through the exit chain.
void EndForSignal(int number);

// ---- Signals (signals.cpp) ----------------------------------------------------------------------

// Every terminating signal that can be caught (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2,
// SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR, SIGSTKFLT, SIGIO, the real-time signals) ends the
// program through the exit chain; SIGWINCH, SIGCHLD, SIGCONT and SIGTSTP are noted (the pump
// suspends the monitor on SIGTSTP, in place of curses' own handler); SIGPIPE and SIGXFSZ
// are ignored (a closed line or a file-size limit report failed writes instead). Call before
// StartMonitor.
// False when the pipe cannot be made (no descriptor left): MORDAK then refuses to start.
bool InstallSignalHandlers();
// Stops the process as SIGTSTP's default would; returns when it is continued, or at once where
// the kernel does not stop it (a process group that no shell looks after: an orphaned one).
void StopBySigtstp();
// Gives the default dispositions back (in a child before it runs its program).
void ResetSignalsInChild();
// The read end of the pipe that every signal writes a byte into, for poll().
int SignalFd();
// Takes what the signals noted: the number of a terminating signal (0: none), and whether the
// terminal was resized or continued and a child ended.
struct SignalNotes {
    int Terminate = 0;
    bool Resized = false;
    bool Continued = false;
    bool ChildEnded = false;
    bool Suspend = false;  // SIGTSTP
};
SignalNotes TakeSignals();

// ---- Leaving (leaving.cpp) ----------------------------------------------------------------------

// MachineHooks::ProcessEnded, after the exit chain: gives the terminal and the devices back,
// prints the console text (the fatal message) on standard error and ends with `exitCode`.
[[noreturn]] void LeaveHost(uint8_t exitCode);
// From here on an allocation that cannot be supplied ends the program through the exit chain
// and LeaveHost, with the run-time library's heap error (exit code 8), never by an abort that
// leaves the terminal raw.
void InstallOutOfMemoryExit();
