// The machine's command line as main() and the tests see it: the forms of LINE, the options,
// and the machine's configuration they make.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"

// ---- The machine's command line (command_line.cpp) --------------------------------------------

enum class LineKind : uint8_t {
    None,     // no UART at that address
    Device,   // a serial device: any path naming a character device
    Exec,     // a program on a pseudo-terminal
    Tcp,      // a raw TCP connection
    Rfc2217,  // a remote serial port through Telnet Com Port Control
};

// What a line runs at on the host (--com1-speed, --com2-speed): the speed and format the
// program gives the UART; a speed of its own, the format still the UART's; or whatever the port
// already has (keep: neither speed, format nor modem lines are ever set).
enum class HostSpeed : uint8_t { Uart, Given, Keep };

struct LineOption {
    LineKind Kind = LineKind::None;
    std::string Text;    // the LINE as given, for messages
    std::string Target;  // the device path, the command, or HOST
    std::string Port;    // tcp:, rfc2217: the port
    HostSpeed Speed = HostSpeed::Uart;
    uint32_t Baud = 0;  // HostSpeed::Given: bit/s
};

// What a ZMODEM sender's start on the line does: receive at once, offer to, or nothing.
enum class ZmodemMode : uint8_t { Auto, Ask, Off };

struct MachineOptions {
    LineOption Lines[2];  // COM1, COM2
    bool Pace = false;
    AdapterKind Adapter = AdapterKind::Vga;
    std::string Record;     // --record FILE: an asciicast recording of the line
    std::string Script;     // --script FILE: a Lua script drives the session
    bool Headless = false;  // --headless: the script alone, no user's terminal
    std::string Html;       // --html FILE: the PC's screen at the end as a page
    // The host's own tools.
    uint16_t HostKey = 0x8600;  // F12, as the key decoder gives it
    std::string HostKeyName = "F12";
    std::string DownloadDir = ".";  // where received files go
    ZmodemMode Zmodem = ZmodemMode::Ask;
};

enum class CommandLineResult : uint8_t { Run, Help, Version, Error };

// Reads the options; on Error, `message` says what is wrong, naming the option.
CommandLineResult ParseCommandLine(int argc, const char* const* argv, MachineOptions& options,
                                   std::string& message);
// The default COM1 line: the user's $SHELL (or /bin/sh) on a pseudo-terminal.
std::string DefaultCom1Line();
// Splits one LINE into its form; false with `message` for an unknown or incomplete form.
bool ParseLine(const std::string& text, LineOption& line, std::string& message);
// A key's name as --host-key takes it (F1-F12; Ctrl+A-Z but H, I, M; Ctrl+] \\ ^ _; C-x and ^x
// for Ctrl+x; case ignored) as the key decoder's KeyCode; false for a name it does not know.
bool HostKeyNamed(const std::string& name, uint16_t& key);
const char* UsageText();
const char* VersionText();
MachineConfig MachineConfigFor(const MachineOptions& options);
// Whether COM`com`'s bytes reach the UART at the line's speed: with --pace, and always for a
// serial device and a remote serial port. The machine and the host's side of the line both
// follow it, so that a paced line is also read as one.
bool LinePaced(const MachineOptions& options, uint8_t com);
