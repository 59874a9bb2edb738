// The wiring of the virtual PC to Linux, as main() and the tests see it: the machine's command
// line, the COM lines (serial devices, programs on pseudo-terminals, TCP connections, remote
// serial ports), the decoding of the user's terminal's keys into BIOS KeyCodes, the monitor
// drawn with ncursesw, the event pump behind the machine's hooks, the signals and the way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

// ---- The machine's command line (command_line.cpp) --------------------------------------------

enum class LineKind : uint8_t {
    None,     // no UART at that address
    Device,   // a serial device: any path naming a character device
    Exec,     // a program on a pseudo-terminal
    Tcp,      // a raw TCP connection
    Rfc2217,  // a remote serial port through Telnet Com Port Control
};

struct LineOption {
    LineKind Kind = LineKind::None;
    std::string Text;    // the LINE as given, for messages
    std::string Target;  // the device path, the command, or HOST
    std::string Port;    // tcp:, rfc2217: the port
};

struct MachineOptions {
    LineOption Lines[2];  // COM1, COM2
    bool Pace = false;
    AdapterKind Adapter = AdapterKind::Vga;
};

enum class CommandLineResult : uint8_t { Run, Help, Version, Error };

// Reads the options; on Error, `message` says what is wrong, naming the option.
CommandLineResult ParseCommandLine(int argc, const char* const* argv, MachineOptions& options,
                                   std::string& message);
// The default COM1 line: the user's $SHELL (or /bin/sh) on a pseudo-terminal.
std::string DefaultCom1Line();
// Splits one LINE into its form; false with `message` for an unknown or incomplete form.
bool ParseLine(const std::string& text, LineOption& line, std::string& message);
const char* UsageText();
const char* VersionText();
MachineConfig MachineConfigFor(const MachineOptions& options);

// ---- The user's terminal's bytes as BIOS KeyCodes (key_decoder.cpp) ----------------------------

// How long a lone ESC waits for a following byte before it is the Esc key.
constexpr uint64_t EscapePauseMicros = 50'000;

// Starts decoding afresh; `backspaceByte` is what the terminal's Backspace key sends (7Fh or 08h),
// the other of the two then being Ctrl+H (2308h) or Ctrl+Backspace (0E7Fh).
void ResetKeyDecoder(uint8_t backspaceByte = 0x7F);
// Decodes bytes from the terminal, appending complete keys to `keys`.
void DecodeKeyBytes(const uint8_t* bytes, size_t count, std::vector<uint16_t>& keys);
// The terminal sent nothing for EscapePauseMicros: a pending ESC is the Esc key (ESC [ and
// ESC O are Esc, then [ or O); any other unfinished sequence is dropped.
void DecodeKeyPause(std::vector<uint16_t>& keys);
// An unfinished sequence waits for more bytes or the pause.
bool KeyDecoderPending();

// ---- COM lines (lines.cpp, line_device.cpp, line_exec.cpp, line_tcp.cpp, line_rfc2217.cpp) ------

// Opens both lines (a program is started, a device opened exclusively, a connection made);
// false with `message` naming the option when one cannot be opened.
bool OpenLines(const MachineOptions& options, std::string& message);
// Restores the serial devices' settings (the modem lines stay as the program left them) and
// closes every line.
void CloseLines();
// Moves bytes the UART sent to their line, as much as the line takes without waiting.
void WriteLines();
// One read of at most LinePiece bytes from the line into the UART's queue, when it runs low
// (or `evenIfFull`). True when bytes were delivered.
bool ReadLine(uint8_t com, bool evenIfFull = false);
// The lines' file descriptors to wait on, with what each waits for.
struct LineWait {
    int Fd = -1;
    short Events = 0;
    uint8_t Com = 0;
};
void CollectLineWaits(std::vector<LineWait>& waits);
// When a lost serial device or remote serial port is next tried again (UINT64_MAX: none is lost).
uint64_t NextLineRetryMicros();
void RetryLostLines(uint64_t nowMicros);
void ReapLineChildren();
// The machine's hooks for the lines.
void LineNeedsInput(uint8_t com);
void LineWasProgrammed(uint8_t com);

constexpr size_t LinePiece = 4096;     // one read from a line
constexpr size_t LineLowWater = 1024;  // the UART's queue is read into below this
constexpr uint64_t DeviceRetryMicros = 1'000'000;

// A line's file descriptor, or -1 while it is silent (for the tests).
int LineFd(uint8_t com);

// ---- Serial devices (line_device.cpp, serial_termios.cpp) ---------------------------------------

// What the UART's registers ask of a serial device.
struct SerialSettings {
    uint32_t Baud = 0;     // 0: the divisor latch holds 0, the speed is left alone
    uint8_t DataBits = 8;  // 5..8
    char Parity = 'N';     // N, E, O, M (mark), S (space)
    uint8_t StopBits = 1;  // 1 or 2 (1.5 with 5 data bits)
    bool Break = false;    // LCR bit 6, set break
    bool Dtr = false;      // MCR bit 0
    bool Rts = false;      // MCR bit 1
};
SerialSettings SerialSettingsFor(const UartRegisters& uart);

enum class DeviceOpenResult : uint8_t {
    Ok,
    Missing,
    NotCharacterDevice,
    NotSerial,
    Busy,
    Denied,
    UsersTerminal,  // the terminal MORDAK itself runs in
    Failed,
};
// Opens a character device for reading and writing, non-blocking, without becoming its
// controlling terminal, exclusively (flock and TIOCEXCL); -1 with the reason otherwise.
int OpenDeviceExclusive(const std::string& path, DeviceOpenResult& result);
const char* DeviceOpenText(DeviceOpenResult result);

// Keeps the device's settings as found, to be restored by RestoreDeviceTermios.
bool SaveDeviceTermios(uint8_t com, int fd);
// Restores them, with hang-up on close cleared so that DTR and RTS stay as the program set them.
void RestoreDeviceTermios(uint8_t com, int fd);
// Puts the device in raw mode with the speed and format of `settings` (termios2; a speed
// outside the standard ones through BOTHER, or the nearest standard one when the driver refuses
// it); false when the device refused the settings. `appliedBaud` is the speed now in force.
bool ApplyLineFormat(int fd, const SerialSettings& settings, uint32_t& appliedBaud);
// The c_cflag bits of the data bits, parity and stop bits (CSIZE, PARENB, PARODD, CMSPAR, CSTOPB).
uint32_t LineFormatFlags(const SerialSettings& settings);
// Only the speed of a terminal whose program reads it (a pseudo-terminal): the nearest standard
// speed to `baud`, every other setting left as its program made it.
bool ApplyTerminalSpeed(int fd, uint32_t baud);
// DTR and RTS through the modem lines; false when the device has none (a pseudo-terminal).
bool ApplyModemLines(int fd, const SerialSettings& settings);
// The output speed the device reports (TCGETS2), 0 when it cannot be read.
uint32_t DeviceBaud(int fd);
// The standard termios speed nearest to `baud`.
uint32_t NearestStandardBaud(uint32_t baud);

// ---- The user's terminal's description (terminal_caps.cpp) -------------------------------------

// Whether the terminal description `name` is installed where curses programs look for it.
bool TerminalDescribed(const char* name);
// Whether the terminal can move its cursor to a row and column (TERM=dumb cannot).
bool TerminalAddressesCursor();
// Writes `text` (printable ASCII) as the terminal's title, through curses' output; false when the
// terminal has no title that its description or its family makes known.
bool WriteTerminalTitle(const std::string& text);

// ---- The lines' state beside the PC's screen (line_state.cpp) ---------------------------------

// A COM line fell silent (`silentBecause` says why, such as "the program has ended") or, with
// nullptr, works again. Every kind of line reports it here; the user sees it in the terminal's
// title and on the row below the PC's screen when the terminal has one, never on the PC's own
// screen.
void ShowLineState(uint8_t com, const char* silentBecause);
// What is shown: empty while every line works.
std::string LineStateText();

// ---- The monitor and the speaker (monitor.cpp) ----------------------------------------------

// Takes over the user's terminal (ncursesw, raw, application keypad); false with `message`.
bool StartMonitor(std::string& message);
// Gives the terminal back as it was (keypad mode off, normal screen, cursor shown).
void StopMonitor();
bool MonitorStarted();
// Draws the cells that changed since the last drawing; `force` redraws everything.
void DrawMonitor(bool force = false);
// True when the video memory or the cursor differs from what was last drawn.
bool MonitorChanged();
// The user's terminal changed size.
void ResizeMonitor();
// The program was stopped and continued: the terminal is taken over again and redrawn.
void ContinueMonitor();
// A text beside the PC's screen (the lines' state): in the terminal's title and, when the terminal
// has more than 25 rows, on the row below the screen; empty takes it away.
void ShowMonitorNote(const std::string& text);
// True while the terminal is too small for the PC's screen and shows the notice instead.
bool MonitorTooSmall();
// What the terminal's Backspace key sends (its erase character), 7Fh when unknown.
uint8_t TerminalBackspaceByte();
// The machine's speaker: the bell and the error tone ring the terminal's bell.
void SoundSpeaker(uint16_t frequencyHz);
constexpr uint16_t KeyClickHz = 250;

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
MachineHooks HostHooks();

// ---- Signals (signals.cpp) ----------------------------------------------------------------------

// Every terminating signal that can be caught (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2,
// SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR, SIGSTKFLT, SIGIO, the real-time signals) ends the
// program through the exit chain; SIGWINCH, SIGCHLD and SIGCONT are noted; SIGPIPE and SIGXFSZ
// are ignored (a closed line or a file-size limit report failed writes instead). Call before
// StartMonitor.
void InstallSignalHandlers();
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
