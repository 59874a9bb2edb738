// mordak-replay [--json | --html] [--setup FILE] [--stats] [FILE]
//
// Runs the whole program (start-up, main loop, serial driver) on the headless machine with FILE,
// or standard input, as the bytes received on COM1, presses F10 once every byte has been
// interpreted, and prints the screen it leaves: 25 lines of the cells' characters as the PC
// shows them, in UTF-8, or with --json one object with the rows, the attributes, both cursors,
// the bytes the terminal sent, the bells and the exit code, or with --html one self-contained HTML
// page that shows the screen in its colours and glyphs (tools/replay/html.h). --setup FILE starts
// as if FILE were the setup file; --stats prints "mordak WORKLOAD BYTES SECONDS MB_per_s" on
// standard error.
//
// The machine keeps its files in a private scratch directory: the setup file comes only from
// --setup, and a log that the settings switch on is written there and goes with it.
//
// Screen rows are 0-based (row 0 the status line), as the BIOS cursor; the terminal cursor is
// the terminal's own 1-based row and column.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "files/files.h"
#include "keyboard/keyboard.h"
#include "screen/screen.h"
#include "tests/support/headless.h"
#include "tools/cp437.h"
#include "tools/replay/html.h"

namespace {

constexpr int ScreenRowCount = 25;
constexpr uint16_t BellFrequencyHz = 880;

struct Options {
    bool Json = false;
    bool Html = false;
    bool Stats = false;
    std::string SetupFile;  // empty: none
    std::string Input;      // empty: standard input
};

constexpr char UsageLine[] =
    "usage: mordak-replay [--json | --html] [--setup FILE] [--stats] [FILE]\n";

int Usage(const char* why)
{
    std::fprintf(stderr, "mordak-replay: %s\n%s", why, UsageLine);
    return 2;
}

int CannotRead(const std::string& what)
{
    std::fprintf(stderr, "mordak-replay: cannot read %s\n", what.c_str());
    return 1;
}

bool ReadAll(std::istream& in, std::string& out)
{
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return !in.bad();
}

bool ReadFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    return in && ReadAll(in, out);
}

std::string RowText(const Headless& m, int row)
{
    std::string text;
    for (uint8_t c : m.ScreenRowText(row)) AppendCp437Utf8(text, c);
    return text;
}

std::string JsonString(std::string_view s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string Hex(std::string_view bytes)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        out += Digits[b >> 4];
        out += Digits[b & 0x0F];
    }
    return out;
}

void PrintJson(Headless& m)
{
    std::string out = "{\"rows\": [";
    for (int row = 0; row < ScreenRowCount; ++row) {
        out += (row == 0 ? "" : ", ") + JsonString(RowText(m, row));
    }
    out += "], \"attributes\": [";
    for (int row = 0; row < ScreenRowCount; ++row) {
        std::string attributes;
        for (int column = 0; column < m.Columns(); ++column) {
            attributes += static_cast<char>(m.AttrAt(row, column));
        }
        out += (row == 0 ? "\"" : ", \"") + Hex(attributes) + "\"";
    }
    int bells = 0;
    for (const Tone& tone : m.Tones()) bells += tone.FrequencyHz == BellFrequencyHz ? 1 : 0;
    const bool visible = m.CursorScreenRow() < ScreenRowCount;
    out += "],\n \"cursor\": {\"row\": " + std::to_string(m.CursorScreenRow()) +
           ", \"column\": " + std::to_string(m.CursorScreenColumn()) +
           ", \"visible\": " + (visible ? "true" : "false") + "}";
    out += ",\n \"terminal_cursor\": {\"row\": " + std::to_string(CursorRow) +
           ", \"column\": " + std::to_string(CursorColumn) + "}";
    out += ",\n \"sent\": \"" + Hex(m.Sent()) + "\"";
    out += ", \"bells\": " + std::to_string(bells);
    out += ", \"exit\": " + std::to_string(m.ExitCode()) + "}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

void PrintHtml(const Headless& m)
{
    const DisplayState display = InspectDisplay();
    std::vector<uint8_t> cells;
    for (int row = 0; row < ScreenRowCount; ++row) {
        for (int column = 0; column < m.Columns(); ++column) {
            cells.push_back(m.CharAt(row, column));
            cells.push_back(m.AttrAt(row, column));
        }
    }
    const std::string page = ScreenPage({.Cells = cells,
                                         .Columns = m.Columns(),
                                         .Mode = display.Mode,
                                         .CursorRow = m.CursorScreenRow(),
                                         .CursorColumn = m.CursorScreenColumn()});
    std::fwrite(page.data(), 1, page.size(), stdout);
}

void PrintText(const Headless& m)
{
    std::string out;
    for (int row = 0; row < ScreenRowCount; ++row) out += RowText(m, row) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

std::string WorkloadName(const std::string& input)
{
    if (input.empty() || input == "-") return "stdin";
    const size_t slash = input.find_last_of('/');
    return slash == std::string::npos ? input : input.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--json") {
            options.Json = true;
        } else if (arg == "--html") {
            options.Html = true;
        } else if (arg == "--stats") {
            options.Stats = true;
        } else if (arg == "--setup") {
            if (++i == argc) return Usage("--setup needs a file");
            options.SetupFile = argv[i];
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(UsageLine, stdout);
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option");
        } else if (!options.Input.empty()) {
            return Usage("only one input file");
        } else {
            options.Input = std::string(arg);
        }
    }

    if (options.Json && options.Html) return Usage("--json and --html: give one of them");

    HeadlessOptions machine;
    if (!options.SetupFile.empty()) {
        std::string setup;
        if (!ReadFile(options.SetupFile, setup)) return CannotRead(options.SetupFile);
        machine.Files[SetupFileName] = setup;
    }
    const bool fromStdin = options.Input.empty() || options.Input == "-";
    std::FILE* input = fromStdin ? stdin : std::fopen(options.Input.c_str(), "rb");
    if (!input) return CannotRead(options.Input);

    // The input goes to the line a piece at a time as the line asks for it, so that a long
    // capture never lies in memory whole; the time spent reading it is left out of --stats.
    size_t received = 0;
    bool readFailed = false;
    std::chrono::steady_clock::duration reading{};
    Headless m(machine);  // started: runs until the program is first idle
    m.HostStreams([&](uint8_t* to, size_t max) {
        const auto before = std::chrono::steady_clock::now();
        const size_t count = std::fread(to, 1, max, input);
        if (count < max && std::ferror(input)) readFailed = true;
        received += count;
        reading += std::chrono::steady_clock::now() - before;
        return count;
    });
    const auto first = std::chrono::steady_clock::now();
    m.RunUntilIdle();  // every byte received and interpreted
    const auto last = std::chrono::steady_clock::now();
    if (!fromStdin) std::fclose(input);
    if (readFailed) return CannotRead(fromStdin ? "standard input" : options.Input);
    if (!m.Ended()) {
        m.Press(KeyF10);
        m.RunUntilEnd();
    }

    if (options.Json) {
        PrintJson(m);
    } else if (options.Html) {
        PrintHtml(m);
    } else {
        PrintText(m);
    }
    if (options.Stats) {
        const double seconds = std::chrono::duration<double>(last - first - reading).count();
        const double rate = seconds > 0 ? static_cast<double>(received) / 1e6 / seconds : 0.0;
        std::fprintf(stderr, "mordak %s %zu %.6f %.2f\n", WorkloadName(options.Input).c_str(),
                     received, seconds, rate);
    }
    return 0;
}
