// The COM lines as the rest of host/, main() and the tests see them: opening and closing, the
// bytes between the UARTs and the lines, what the pump waits on, the serial devices' settings,
// and the lines' state shown beside the PC's screen. COM numbers are 1 and 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "platform/machine.h"

// ---- COM lines (lines.cpp and each kind's line_*.cpp) ------

// Opens both lines (a program is started, a device opened exclusively, a connection made);
// false with `message` naming the option when one cannot be opened.
// A kept device's speed as found is recorded in its LineOption's Baud (0: unknown), for
// MachineConfigFor.
bool OpenLines(MachineOptions& options, std::string& message);
// Restores the serial devices' settings (the modem lines stay as the program left them) and
// closes every line.
void CloseLines();
// Moves bytes the UART sent to their line, as much as the line takes without waiting.
void WriteLines();
// One read of at most LineReadPiece bytes from the line into the UART's queue (or the oldest its
// reader made, line_reader.h), when it runs low (or `evenIfFull`). True when bytes were
// delivered.
bool ReadLine(uint8_t com, bool evenIfFull = false);
// The lines' file descriptors to wait on, with what each waits for. A line whose input waits
// already (read beside the machine) is Ready, with no descriptor: it is read without waiting.
struct LineWait {
    int Fd = -1;
    short Events = 0;
    uint8_t Com = 0;
    bool Ready = false;
};
void CollectLineWaits(std::vector<LineWait>& waits);
// When a lost serial device or remote serial port is next tried again (UINT64_MAX: none is lost).
uint64_t NextLineRetryMicros();
void RetryLostLines(uint64_t nowMicros);
void ReapLineChildren();
// The machine's hooks for the lines.
void LineNeedsInput(uint8_t com);
void LineWasProgrammed(uint8_t com);
void AbsentPortWritten(uint8_t com);  // line_state.cpp

constexpr size_t LinePiece = 4096;           // one write to a line, one read from the terminal
constexpr size_t LineReadPiece = 64 * 1024;  // one read from an unpaced line
constexpr size_t LineLowWater = 1024;        // the UART's queue is read into below this
constexpr uint64_t DeviceRetryMicros = 1'000'000;

// A line's file descriptor, or -1 while it is silent (for the tests).
int LineFd(uint8_t com);
// What to wait on in poll() for the line's next input: its descriptor, or its reader's when it
// is read beside the machine (line_reader.h); -1 while it is silent.
int LineInputFd(uint8_t com);

// ---- The line in the host's own tools (lines.cpp, each kind's line_*.cpp) ---------------------

// The kind of the line (None for a COM port without one) and whether it works now (not silent).
LineKind LineKindOf(uint8_t com);
bool LineWorks(uint8_t com);
// A break of about `millis` on the line: a device's own (a long one as TIOCSBRK and TIOCCBRK), a
// remote serial port's as SET-CONTROL break on, then off; false with `message` on a line that
// has none (tcp:, exec:) or is silent. Returns when the break is over.
bool SendLineBreak(uint8_t com, uint32_t millis, std::string& message);
// Bytes on the line beside the UART, untouched but for a remote port's FFh doubled.
void SendOnLine(uint8_t com, const uint8_t* bytes, size_t count);
// Bytes given to SendOnLine that the line has not taken yet.
size_t LineOutgoingWaiting(uint8_t com);
// Lends the line to a host tool: what the UART sent is written out first; from then on the UART
// neither gives to the line nor takes from it, and what the line receives collects for the tool.
void LendLine(uint8_t com);
// What the line received for the tool, taken.
std::string TakeLentInput(uint8_t com);
// Drops what the line receives until it has been quiet for `quietMillis` (at most `mostMillis`).
void DiscardLineInput(uint8_t com, int quietMillis, int mostMillis);
// The line back to the UART; `leftover` (what the tool did not read) reaches the UART first.
void ReturnLine(uint8_t com, const std::string& leftover);
// With `on`, a ZMODEM sender's first header (ZRQINIT) is looked for in what each line receives;
// the bytes before it reach the UART, the line is held after it until AnswerZmodemSender.
void WatchForZmodem(bool on);
bool ZmodemSenderSeen(uint8_t com);
void AnswerZmodemSender(uint8_t com);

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

// A device's settings as found: the kernel's termios2 held as bytes, so that this door needs no
// kernel header (which cannot stand beside <termios.h>).
struct KeptTermios {
    alignas(8) unsigned char Bytes[64] = {};
    bool Kept = false;
};
// Keeps the device's settings as found in `kept`, to be restored by RestoreDeviceTermios.
bool SaveDeviceTermios(int fd, KeptTermios& kept);
// Restores them, with hang-up on close cleared so that DTR and RTS stay as the program set them;
// `asFound`: exactly as they were (a port whose settings are kept).
void RestoreDeviceTermios(int fd, const KeptTermios& kept, bool asFound = false);
// Raw mode only: the speed, the word format, flow control and hang-up on close as they are.
bool ApplyRawKeepingFormat(int fd);
// Exactly `baud` (a standard speed as Bnnn, any other as BOTHER), never the nearest standard
// one; false when the device refused it or runs more than 2 % away. `appliedBaud` is the speed
// now in force.
bool ApplyExactSpeed(int fd, uint32_t baud, uint32_t& appliedBaud);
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

// ---- The lines' state beside the PC's screen (line_state.cpp) ---------------------------------

// A COM line fell silent (`silentBecause` says why, such as "the program has ended") or, with
// nullptr, works again. Every kind of line reports it here; the user sees it in the terminal's
// title and on the row below the PC's screen when the terminal has one, never on the PC's own
// screen.
void ShowLineState(uint8_t com, const char* silentBecause);
// Counts the received bytes the terminal dropped because its receive ring was full, beside the
// silent lines (called once a frame).
void ShowReceiveLosses();
// The program programmed `com`'s UART: the other port, when it has no line, is no longer the
// one in use.
void PortProgrammed(uint8_t com);
// What is shown: empty while every line works and nothing was lost.
std::string LineStateText();
