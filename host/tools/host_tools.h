// The host's own tools, outside the virtual PC: the host key and its menu, a break on the line,
// files sent and received through the distribution's lrzsz, a program run on the line, a slow
// paste. While a tool has the terminal or the line the machine is paused; the PC never sees the
// host key. Each tool is a plain function, for the menu and for anything else that drives the
// host (scripts). COM numbers are 1 and 2.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "platform/pc_hardware.h"

// ---- The host key (host_key.cpp) ----------------------------------------------------------------

constexpr uint16_t KeyF12 = 0x8600;  // the enhanced keyboard's F12, which the PC's keyboard lacks
// A key's name as --host-key takes it (F1-F12, Ctrl+A-Z but H I M, Ctrl+] \ ^ _, case ignored,
// C-x and ^x for Ctrl+x) as the key decoder's KeyCode; false for a name it does not know.
bool HostKeyNamed(const std::string& name, uint16_t& key);
// The host's options: the key, where received files go, what a ZMODEM sender's start does.
void SetHostToolOptions(const MachineOptions& options);
const MachineOptions& HostToolOptions();
// Keys decoded from the user's terminal in one piece: when the host key is among them, those
// before it stay in `keys` for the PC and those after it wait for the menu; true then.
bool TakeHostKey(std::vector<uint16_t>& keys);
// Whether the host key was pressed and its menu has not opened yet; the Take form clears it.
bool HostKeyWaiting();
bool TakeHostKeyPress();
// The keys typed after the host key, for the menu (host_input.cpp takes them first).
bool TakeTypeahead(uint16_t& key);

// ---- The row the host writes on (host_row.cpp)
// ---------------------------------------------------

// Shows `text` on the row below the PC's screen where the terminal has one, otherwise over the
// PC's last row; the cursor after `cursorColumn` bytes of it (-1: hidden). A byte that is no
// printable character of the terminal's shows as '?'.
void ShowHostRow(const std::string& text, int cursorColumn = -1);
// After a resize: the row drawn again over the redrawn screen.
void RedrawHostRow();
// The row taken away: the PC's picture, its cursor and the note beside it drawn again exactly.
void HideHostRow();

// ---- The user's keys while the host has the terminal (host_input.cpp) ---------------------------

// One read of what the terminal sent (after poll() found it readable) into the host's keys.
void ReadHostTerminal();
// The next key the user typed, waiting at most `millis` (-1: as long as it takes); 0 when none
// came. Signals are acted on meanwhile; a resize redraws the host's row.
uint16_t NextHostKey(int millis);
// A key already typed, without waiting; 0 when none.
uint16_t TypedHostKey();
// A key taken that is not the host's after all: it is the next again.
void UnreadHostKey(uint16_t key);
// The keys typed that the host has not taken when it gives the terminal back: the PC's.
std::vector<uint16_t> TakeUnreadHostKeys();
// A line edited on the host's row after `prompt`, starting as `text`: Enter takes it (true), Esc
// gives up (false); Backspace, Ctrl+U, and with `paths` Tab completing a file's name.
bool EditOnHostRow(const std::string& prompt, std::string& text, bool paths);
// The keys the host reads (Esc is the BIOS's KeyEsc).
constexpr uint16_t KeyEnter = 0x1C0D;
constexpr uint16_t KeyCtrlC = 0x2E03;

// ---- A program on the line (line_program.cpp) ---------------------------------------------------

// How a program runs with the line as its standard input and output.
struct LineProgram {
    std::vector<std::string> Arguments;  // run as they are, or {"/bin/sh", "-c", COMMAND}
    std::string Directory;               // where it runs; empty: here
    std::string Title;                   // shown on the host's row while it runs
    bool Transfer = false;  // lrzsz: its -v progress is read; cancelling also sends the CANs
};
enum class ProgramOutcome : uint8_t { Done, Failed, Cancelled, NotStarted };
struct ProgramResult {
    ProgramOutcome Outcome = ProgramOutcome::NotStarted;
    std::string Message;  // what the user is shown at the end
};
// Runs `program` on the line of `com` with the machine paused: its standard input and output are
// the line, bytes passing untouched both ways (none of the UART's flow control, word length or
// log); its standard error is shown as progress on the host's row. The host key or Ctrl+C ends
// it (its process group). The line's pending output is written before and after; what the
// program did not read goes to the PC when it ends, and after a cancel the line is flushed.
ProgramResult RunProgramOnLine(uint8_t com, const LineProgram& program);
// Ends a program that runs on the line (at MORDAK's end).
void EndLineProgram();

// ---- Files through lrzsz (transfer.cpp)
// ----------------------------------------------------------

enum class TransferProtocol : uint8_t { Zmodem, Ymodem, Xmodem, XmodemCrc, Xmodem1k };
// Sends `path` (sz, sb, sx; Xmodem1k is sx -k, the others' receiver chooses CRC).
ProgramResult SendFile(uint8_t com, TransferProtocol protocol, const std::string& path);
// Receives into the download directory (rz, rb, rx; XMODEM, which carries no name, as `name`,
// with checksums or with CRC (XmodemCrc)). lrzsz runs restricted: no path from the far end
// leaves the directory, and no file there is replaced.
ProgramResult ReceiveFile(uint8_t com, TransferProtocol protocol, const std::string& name = "");
// What lrzsz's -v output on standard error says of the transfer, as the host's row shows it.
struct TransferProgress {
    std::string File;
    uint64_t Bytes = 0;
    uint64_t Size = 0;  // 0: not known
    uint64_t Rate = 0;  // bytes a second, 0: not known
    std::string Last;   // the last other message
};
void ReadTransferProgress(TransferProgress& progress, std::string& pending, const char* bytes,
                          size_t count);
std::string TransferProgressText(const TransferProgress& progress, int width);
// What stops a ZMODEM transfer at the far end: eight CANs, then as many backspaces to take them
// off a shell's line if no transfer was there.
extern const std::string TransferAbort;

// ---- Break, paste (menu.cpp, slow_paste.cpp)
// -----------------------------------------------------

constexpr uint32_t ShortBreakMillis = 250;
constexpr uint32_t LongBreakMillis = 3500;
// The COM line the program uses: the one whose UART has its receive interrupt on, else COM1.
uint8_t ProgramsLine();
// Sends `path` on the line with `charMillis` after each character and `lineMillis` after each
// line end (LF and CR LF go out as CR, as Enter sends), while the PC runs and shows the echo;
// false with `message` when the file cannot be read.
bool StartSlowPaste(uint8_t com, const std::string& path, uint32_t charMillis, uint32_t lineMillis,
                    std::string& message);
void StopSlowPaste();
bool SlowPasteRunning();
// The paste's next character at HostMicros `now`; when the one after it is due (UINT64_MAX: none).
void ServiceSlowPaste(uint64_t now);
uint64_t NextSlowPasteMicros();

// ---- The menu and the pump (menu.cpp) -----------------------------------------------------------

// Something waits for the terminal: the menu after the host key, a ZMODEM sender's offer.
bool HostToolsWaiting();
// Shows it with the machine paused until it is done, then the PC's picture as it was.
void RunHostTools();
// The timed tools (a slow paste) at HostMicros `now`; when they next want to run.
void ServiceHostTools(uint64_t now);
uint64_t NextHostToolMicros();
// Everything the tools hold ended (at MORDAK's end).
void EndHostTools();
