// mordak-replay's command line: each option, the help text that describes them, the version.
#include "tools/replay/options.h"

#include <cstdlib>
#include <string_view>

namespace {

constexpr const char* HelpText =
    "usage: mordak-replay [--json | --html] [--stats] [--setup FILE|none] [--at SECONDS]\n"
    "                     [--adapter vga|ega|cga|mda] [FILE]\n"
    "\n"
    "Runs the MORDAK terminal program on its virtual PC with the bytes of FILE as those\n"
    "received on COM1 (standard input when FILE is missing or -), presses F10 once every\n"
    "byte has been interpreted, and prints the screen the program leaves: its 25 rows\n"
    "(the status line first) as UTF-8 text, every cell of a row, trailing blanks included.\n"
    "A FILE whose first line is an asciicast v2 header is a recording: the bytes of its\n"
    "output events are those received, up to a last line that a killed writer cut off.\n"
    "\n"
    "  --json          one JSON object instead: \"rows\" (the 25 rows), \"attributes\" (two\n"
    "                  hex digits a cell), \"cursor\" (0-based screen row and column,\n"
    "                  \"visible\"), \"terminal_cursor\" (the terminal's 1-based row and\n"
    "                  column), \"sent\" (the bytes the terminal sent, in hex), \"bells\",\n"
    "                  \"exit\" (the program's exit code)\n"
    "  --html          one HTML page instead, with no scripts and no other files: the\n"
    "                  screen in its colours, renditions and glyphs, and the cursor\n"
    "  --stats         one line on standard error: mordak WORKLOAD BYTES SECONDS MB_per_s\n"
    "                  (FILE's name or stdin, the bytes received, the seconds spent\n"
    "                  interpreting them, the rate in MB/s of 10^6 bytes)\n"
    "  --at SECONDS    FILE is a recording (mordak --record): the screen as it stood\n"
    "                  SECONDS after the recording began\n"
    "  --setup FILE    start with FILE as the setup file\n"
    "  --setup none    start from the default settings\n"
    "  --adapter vga|ega|cga|mda\n"
    "                  the PC's display adapter, as mordak's (default vga): a capture made\n"
    "                  on a monochrome PC (mda) replays as it looked there\n"
    "                  (default: MORDAK.SET in the current directory when there is one,\n"
    "                  as the program started there would; otherwise the defaults)\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "\n"
    "A log that the settings switch on is written in a scratch directory and discarded.\n"
    "Exit status: the program's exit code (0 after F10, 1 after a fatal error such as a\n"
    "setup file naming a port the machine lacks), 2 for a bad command line or a file that\n"
    "cannot be read.\n";

constexpr const char* VersionText = "mordak-replay " MORDAK_VERSION "\n";

}  // namespace

ReplayCommand ParseReplayCommandLine(int argc, const char* const* argv, ReplayOptions& options,
                                     std::string& message)
{
    options = ReplayOptions{};
    bool haveInput = false;  // FILE given (a "-" too)
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") return ReplayCommand::Help;
        if (arg == "--version") return ReplayCommand::Version;
        if (arg == "--json") {
            options.Json = true;
        } else if (arg == "--html") {
            options.Html = true;
        } else if (arg == "--stats") {
            options.Stats = true;
        } else if (arg == "--setup") {
            if (++i == argc) {
                message = "--setup needs a FILE or none";
                return ReplayCommand::Error;
            }
            options.Setup =
                std::string_view(argv[i]) == "none" ? SetupSource::None : SetupSource::File;
            options.SetupFile = argv[i];
        } else if (arg == "--adapter") {
            const std::string_view value = ++i < argc ? argv[i] : "";
            if (!AdapterNamed(value, options.Adapter)) {
                message = "--adapter needs vga, ega, cga or mda";
                return ReplayCommand::Error;
            }
        } else if (arg == "--at") {
            char* end = nullptr;
            if (++i < argc) options.AtSeconds = std::strtod(argv[i], &end);
            if (i == argc || end == argv[i] || *end != '\0' || !(options.AtSeconds >= 0)) {
                message = "--at needs SECONDS, a number from 0 on";
                return ReplayCommand::Error;
            }
            options.HaveAt = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            message = "unknown option " + std::string(arg);
            return ReplayCommand::Error;
        } else if (haveInput) {
            message = "only one FILE, not " + std::string(arg);
            return ReplayCommand::Error;
        } else {
            options.Input = std::string(arg);
            haveInput = true;
        }
    }
    if (options.Json && options.Html) {
        message = "--json and --html: give one of them";
        return ReplayCommand::Error;
    }
    return ReplayCommand::Replay;
}

const char* ReplayHelpText()
{
    return HelpText;
}

const char* ReplayVersionText()
{
    return VersionText;
}
