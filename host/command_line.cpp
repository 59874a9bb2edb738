// The machine's command line: which line each COM port is wired to, pacing, the display
// adapter. These wire the machine only; the terminal's own settings come from its setup screens
// and its setup file.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "host/command_line.h"
#include "platform/pc_hardware.h"

namespace {

constexpr const char* Usage =
    "usage: mordak [--com1 LINE] [--com2 LINE] [--com1-speed N|keep] [--com2-speed N|keep]\n"
    "              [--pace] [--adapter vga|ega|cga|mda]\n"
    "              [--record FILE] [--script FILE.lua [--headless] [--html FILE]]\n"
    "              [--host-key KEY] [--download-dir DIR] [--zmodem auto|ask|off]\n"
    "\n"
    "LINE:  PATH             a serial device, any path naming a character device such\n"
    "                        as /dev/ttyUSB0 (programmed from the UART: speed, parity,\n"
    "                        data and stop bits through termios, DTR/RTS through the\n"
    "                        modem lines; opened exclusively and restored on exit)\n"
    "       exec:COMMAND     a program on a pseudo-terminal of 80x24, TERM=mordak,\n"
    "                        LC_CTYPE=C (COMMAND is run by /bin/sh -c)\n"
    "       tcp:HOST:PORT    a raw TCP connection\n"
    "       rfc2217:HOST:PORT\n"
    "                        a remote serial port (Telnet Com Port Control, as\n"
    "                        ser2net serves it), programmed from the UART like a\n"
    "                        device and connected again by itself when it is lost\n"
    "       none             no UART at that address\n"
    "default: --com1 exec:$SHELL (or /bin/sh), --com2 none\n"
    "\n"
    "--com1-speed N, --com2-speed N\n"
    "           a device or rfc2217: line runs at N bit/s (any speed the device\n"
    "           takes, such as 115200 or 1500000) whatever speed the UART is set to;\n"
    "           data bits, parity and stop bits still follow the UART, and what\n"
    "           the line brings reaches the UART at that speed; on exec: the\n"
    "           speed the program's terminal reports\n"
    "--com1-speed keep, --com2-speed keep\n"
    "           the port's speed, format and modem lines are never set: for a port\n"
    "           shared with others (a device keeps its settings, an rfc2217: server\n"
    "           is sent none)\n"
    "--pace     bytes arrive at the programmed line speed on every line (serial\n"
    "           devices always do); what a program already wrote still comes at that\n"
    "           speed after Ctrl+C\n"
    "--adapter  the display adapter of the PC (default vga)\n"
    "--record FILE   what the line carries, with times, as an asciicast v2 file\n"
    "                (mordak-replay shows it; so does asciinema play)\n"
    "--script FILE   a Lua script types keys and waits for text on the screen\n"
    "                while you watch (mordak-script(7))\n"
    "--headless      the script alone, without a terminal: the exit status is the\n"
    "                script's, a failure prints the screen on standard error\n"
    "--html FILE     the screen at the end as an HTML page\n"
    "--host-key KEY  the key of the host's menu (default F12; Ctrl+] is the usual\n"
    "           other): break, send and receive files, run a program on the line,\n"
    "           paste slowly, quit\n"
    "--download-dir DIR  where received files go (default: here)\n"
    "--zmodem auto|ask|off  a ZMODEM sender on the line: receive at once, offer\n"
    "           to (default), or nothing\n"
    "--help     this text; --version the version\n"
    "\n"
    "A remote serial port, for example: on the server, in /etc/ser2net/ser2net.yaml,\n"
    "  connection: &com1\n"
    "    accepter: telnet(rfc2217),tcp,2000\n"
    "    connector: serialdev,/dev/ttyS0,9600n81,local\n"
    "and here: mordak --com1 rfc2217:server:2000\n";

// The version of the build: project()'s in CMakeLists.txt.
constexpr const char* Version = "mordak " MORDAK_VERSION "\n";

bool IsPort(const std::string& text)
{
    if (text.empty() || text.size() > 5) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    long port = std::strtol(text.c_str(), nullptr, 10);
    return port >= 1 && port <= 65535;
}

// tcp:HOST:PORT or rfc2217:HOST:PORT, HOST a name, an IPv4 address or an IPv6 address in
// brackets.
bool ParseHostPort(const std::string& rest, LineKind kind, LineOption& line, std::string& message)
{
    const std::string form = kind == LineKind::Rfc2217 ? "rfc2217" : "tcp";
    size_t colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        message = "expected " + form + ":HOST:PORT";
        return false;
    }
    std::string host = rest.substr(0, colon);
    std::string port = rest.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.empty() || !IsPort(port)) {
        message = "expected " + form + ":HOST:PORT with a port from 1 to 65535";
        return false;
    }
    line.Kind = kind;
    line.Target = host;
    line.Port = port;
    return true;
}

// --comN-speed VALUE for `line`: a speed in bit/s or keep, for a line that has one.
bool ParseSpeed(const std::string& value, LineOption& line, std::string& message)
{
    if (line.Kind == LineKind::None) {
        message = "the port has no line (its LINE is none)";
        return false;
    }
    if (line.Kind == LineKind::Tcp) {
        message = "a tcp: line has no line speed (a remote serial port is rfc2217:HOST:PORT)";
        return false;
    }
    if (value == "keep") {
        line.Speed = HostSpeed::Keep;
        return true;
    }
    const bool digits = !value.empty() && value.size() <= 10 &&
                        value.find_first_not_of("0123456789") == std::string::npos;
    const unsigned long long baud = digits ? std::strtoull(value.c_str(), nullptr, 10) : 0;
    if (baud == 0 || baud > UINT32_MAX) {
        message = "expected a speed in bit/s, such as 115200, or keep";
        return false;
    }
    line.Speed = HostSpeed::Given;
    line.Baud = static_cast<uint32_t>(baud);
    return true;
}

// The letters' scan codes on the PC's keyboard, a to z.
constexpr uint8_t LetterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                         0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                         0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

}  // namespace

bool HostKeyNamed(const std::string& name, uint16_t& key)
{
    std::string text;
    for (char c : name) text += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (text.size() >= 2 && text.size() <= 3 && text[0] == 'f') {
        const std::string digits = text.substr(1);
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0')
            return false;
        const int n = std::atoi(digits.c_str());
        if (n >= 1 && n <= 10) {
            key = static_cast<uint16_t>((0x3B + n - 1) << 8);
            return true;
        }
        if (n == 11 || n == 12) {
            key = static_cast<uint16_t>((0x85 + n - 11) << 8);  // F11 8500h, F12 8600h
            return true;
        }
        return false;
    }
    std::string rest;
    for (const char* prefix : {"ctrl+", "ctrl-", "c-", "^"}) {
        if (text.rfind(prefix, 0) == 0) {
            rest = text.substr(std::strlen(prefix));
            break;
        }
    }
    if (rest.size() != 1) return false;
    const char c = rest[0];
    // Ctrl+H, Ctrl+I, Ctrl+M and Ctrl+[ are Backspace, Tab, Enter and Esc on most terminals.
    if (c >= 'a' && c <= 'z' && c != 'h' && c != 'i' && c != 'm') {
        key = static_cast<uint16_t>(LetterScanCodes[c - 'a'] << 8 | (c - 'a' + 1));
        return true;
    }
    switch (c) {
        case ']': key = 0x1B1D; return true;
        case '\\': key = 0x2B1C; return true;
        case '^': key = 0x071E; return true;
        case '_': key = 0x0C1F; return true;
        default: return false;
    }
}

bool ParseLine(const std::string& text, LineOption& line, std::string& message)
{
    line = LineOption{};
    line.Text = text;
    if (text == "none") {
        line.Kind = LineKind::None;
        return true;
    }
    if (text.rfind("exec:", 0) == 0) {
        line.Kind = LineKind::Exec;
        line.Target = text.substr(5);
        if (line.Target.find_first_not_of(" \t") == std::string::npos) {
            message = "exec: needs a command";
            return false;
        }
        return true;
    }
    if (text.rfind("tcp:", 0) == 0)
        return ParseHostPort(text.substr(4), LineKind::Tcp, line, message);
    if (text.rfind("rfc2217:", 0) == 0)
        return ParseHostPort(text.substr(8), LineKind::Rfc2217, line, message);
    // Anything else is a device path; a word without a slash that names nothing is a mistyped
    // form rather than a missing device.
    struct stat info {};
    bool exists = stat(text.c_str(), &info) == 0;
    if (!exists && text.find('/') == std::string::npos) {
        message =
            "unknown line (expected a device path such as /dev/ttyUSB0, exec:COMMAND, "
            "tcp:HOST:PORT, rfc2217:HOST:PORT or none)";
        return false;
    }
    if (!exists) {
        message = "no such device";
        return false;
    }
    if (!S_ISCHR(info.st_mode)) {
        message = "not a character device";
        return false;
    }
    line.Kind = LineKind::Device;
    line.Target = text;
    return true;
}

std::string DefaultCom1Line()
{
    const char* shell = std::getenv("SHELL");
    if (shell == nullptr || *shell == '\0') return "exec:/bin/sh";
    // The shell's path is quoted for /bin/sh -c, so that it is run as it is named.
    std::string quoted = "'";
    for (const char* c = shell; *c != '\0'; ++c) {
        if (*c == '\'')
            quoted += "'\\''";
        else
            quoted += *c;
    }
    return "exec:exec " + quoted + "'";
}

CommandLineResult ParseCommandLine(int argc, const char* const* argv, MachineOptions& options,
                                   std::string& message)
{
    options = MachineOptions{};
    std::string lines[2] = {DefaultCom1Line(), "none"};
    std::string speeds[2];
    bool speedGiven[2] = {false, false};
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        std::string value;
        bool hasValue = false;
        size_t equals = option.find('=');
        if (option.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = option.substr(equals + 1);
            option = option.substr(0, equals);
            hasValue = true;
        }
        auto takeValue = [&]() {
            if (hasValue) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        if (option == "--help" || option == "-h") return CommandLineResult::Help;
        if (option == "--version") return CommandLineResult::Version;
        if (option == "--pace" && !hasValue) {
            options.Pace = true;
        } else if (option == "--com1" || option == "--com2") {
            if (!takeValue()) {
                message = option + " needs a LINE";
                return CommandLineResult::Error;
            }
            lines[option == "--com1" ? 0 : 1] = value;
        } else if (option == "--com1-speed" || option == "--com2-speed") {
            if (!takeValue()) {
                message = option + " needs a speed in bit/s or keep";
                return CommandLineResult::Error;
            }
            const int com = option == "--com1-speed" ? 0 : 1;
            speeds[com] = value;
            speedGiven[com] = true;
        } else if (option == "--record" || option == "--script" || option == "--html") {
            if (!takeValue() || value.empty()) {
                message = option + " needs a FILE";
                return CommandLineResult::Error;
            }
            (option == "--record"   ? options.Record
             : option == "--script" ? options.Script
                                    : options.Html) = value;
        } else if (option == "--headless" && !hasValue) {
            options.Headless = true;
        } else if (option == "--adapter") {
            if (!takeValue()) {
                message = "--adapter needs vga, ega, cga or mda";
                return CommandLineResult::Error;
            }
            if (!AdapterNamed(value, options.Adapter)) {
                message = "--adapter " + value + ": expected vga, ega, cga or mda";
                return CommandLineResult::Error;
            }
        } else if (option == "--host-key") {
            if (!takeValue() || !HostKeyNamed(value, options.HostKey)) {
                message =
                    "--host-key needs a key: F1 to F12, or Ctrl+ and a letter (not H, I or "
                    "M) or one of ] \\ ^ _";
                return CommandLineResult::Error;
            }
            options.HostKeyName = value;
        } else if (option == "--download-dir") {
            struct stat info {};
            if (!takeValue() || value.empty()) {
                message = "--download-dir needs a directory";
                return CommandLineResult::Error;
            }
            if (stat(value.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
                message = "--download-dir " + value + ": not a directory";
                return CommandLineResult::Error;
            }
            options.DownloadDir = value;
        } else if (option == "--zmodem") {
            const bool given = takeValue();
            if (given && value == "auto") {
                options.Zmodem = ZmodemMode::Auto;
            } else if (given && value == "ask") {
                options.Zmodem = ZmodemMode::Ask;
            } else if (given && value == "off") {
                options.Zmodem = ZmodemMode::Off;
            } else {
                message = "--zmodem needs auto, ask or off";
                return CommandLineResult::Error;
            }
        } else {
            message = "unknown option " + std::string(argv[i]);
            return CommandLineResult::Error;
        }
    }
    if (options.Headless && options.Script.empty()) {
        message = "--headless needs a --script";
        return CommandLineResult::Error;
    }
    for (int com = 0; com < 2; ++com) {
        std::string why;
        if (!ParseLine(lines[com], options.Lines[com], why)) {
            message = std::string(com == 0 ? "--com1 " : "--com2 ") + lines[com] + ": " + why;
            return CommandLineResult::Error;
        }
        if (speedGiven[com] && !ParseSpeed(speeds[com], options.Lines[com], why)) {
            message = std::string(com == 0 ? "--com1-speed " : "--com2-speed ") + speeds[com] +
                      ": " + why;
            return CommandLineResult::Error;
        }
    }
    return CommandLineResult::Run;
}

const char* UsageText()
{
    return Usage;
}
const char* VersionText()
{
    return Version;
}

MachineConfig MachineConfigFor(const MachineOptions& options)
{
    MachineConfig config;
    config.Adapter = options.Adapter;
    if (options.Adapter == AdapterKind::Mda) config.VideoMode = VideoModeMonochrome;
    config.RealTime = true;
    for (int com = 0; com < 2; ++com) {
        const LineOption& line = options.Lines[com];
        config.ComPresent[com] = line.Kind != LineKind::None;
        config.Paced[com] = LinePaced(options, static_cast<uint8_t>(com + 1));
        // A line with a speed of its own on the host brings its bytes at that speed, never at
        // the UART's slower one. A kept port's speed is the one found at the open.
        if (line.Speed != HostSpeed::Uart && line.Baud != 0) config.LineBaud[com] = line.Baud;
    }
    return config;
}

// A serial device is a real cable: its bytes come at its speed whatever --pace says; so does a
// remote serial port's, however the network bunches them. A kept remote port's speed is never
// asked for, so its bytes come unpaced, as the network brings them.
bool LinePaced(const MachineOptions& options, uint8_t com)
{
    const LineOption& line = options.Lines[(com - 1) & 1];
    if (options.Pace) return true;
    if (line.Speed == HostSpeed::Keep && line.Baud == 0) return false;
    return line.Kind == LineKind::Device || line.Kind == LineKind::Rfc2217;
}
