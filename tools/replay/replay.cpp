// mordak-replay: runs the whole program (start-up, main loop, serial driver) on the headless
// machine with a capture as the bytes received on COM1, presses F10 once every byte has been
// interpreted, and prints the screen it leaves, as text, as JSON or as a self-contained HTML
// page in its colours and glyphs (tools/replay/html.h); options.cpp has the command line and
// its help text. Its exit status is the program's exit code.
//
// The machine keeps its files in a private scratch directory: the setup file is copied there
// from the current directory or --setup; a log that the settings switch on is written nowhere.
// The directory goes at every end, a terminating signal's included. What a replay keeps of a
// long input is bounded: tones are only counted, the bytes the terminal sent are kept as the
// line's buffer keeps them (the first 64 KiB) and the rest counted.
//
// Screen rows are 0-based (row 0 the status line), as the BIOS cursor; the terminal cursor is
// the terminal's own 1-based row and column. MORDAK_FUSION=off runs every main-loop pass step by
// step (platform/machine.h FusionFromEnvironment).
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "files/files.h"
#include "headless/headless.h"
#include "headless/setup_image.h"
#include "host/fatal_advice.h"
#include "keyboard/keyboard.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/pc_hardware.h"
#include "tools/replay/capture.h"
#include "tools/replay/html.h"
#include "tools/replay/options.h"

namespace {

constexpr int ScreenRowCount = 25;
constexpr uint16_t BellFrequencyHz = 880;

// What the replay could not do, with the reason: exit status 2, as for a bad command line.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "mordak-replay: %s\n", message.c_str());
    return 2;
}

std::string CannotRead(const std::string& what, int error)
{
    return "cannot read " + what + ": " + std::strerror(error);
}

// Opens a file to read; a directory is refused at once, not after the machine has started.
std::FILE* OpenToRead(const std::string& path, int& error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = errno;
        return nullptr;
    }
    struct stat info {};
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        error = EISDIR;
        return nullptr;
    }
    return file;
}

// A setup file as the program reads it: at most its 26 bytes, which is all the program reads of
// one, and only from a plain file, as the program's open takes only those: a FIFO (which would
// block the replay), a device such as /dev/zero (which has no end) or a directory is refused, a
// link to one too. False with `error` set when it cannot be read.
bool ReadSetupFile(const std::string& path, std::string& out, int& error)
{
    const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        error = errno;
        return false;
    }
    struct stat info {};
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        close(file);
        return false;
    }
    char bytes[SetupFileBytes];
    size_t count = 0;
    while (count < sizeof bytes) {
        const ssize_t got = read(file, bytes + count, sizeof bytes - count);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = errno;
        if (got <= 0) break;
        count += static_cast<size_t>(got);
    }
    close(file);
    out.assign(bytes, count);
    return error == 0;
}

std::string CannotReadSetup(const std::string& path, int error)
{
    return error == EINVAL ? "cannot read " + path + ": not a plain file" : CannotRead(path, error);
}

// The setup file the program starts with, as --setup or the current directory gives it (its
// path in `found`, empty for none); false with a message when a named or present file cannot be
// read.
bool FindSetupFile(const ReplayOptions& options, HeadlessOptions& machine, std::string& found,
                   std::string& message)
{
    if (options.Setup == SetupSource::None) return true;
    const bool named = options.Setup == SetupSource::File;
    const std::string path = named ? options.SetupFile : std::string(SetupFileName);
    std::string contents;
    int error = 0;
    if (!ReadSetupFile(path, contents, error)) {
        if (!named && error == ENOENT) return true;  // none here: the defaults
        message = CannotReadSetup(path, error);
        return false;
    }
    machine.Files[SetupFileName] = contents;
    found = path;
    return true;
}

// The capture is COM1's bytes: a setup file that selects COM2 shows none of them.
void WarnOfComPort(const std::string& setupFile)
{
    if (setupFile.empty() || SetupFileComPort(setupFile) != 2) return;
    std::fprintf(stderr,
                 "mordak-replay: warning: %s selects COM2, and the capture is fed to COM1: the "
                 "screen shows none of it (--setup none starts with the defaults)\n",
                 FileAsNamed(setupFile).c_str());
}

// After a fatal end, the program's message and what to do about it, as mordak says them.
void ReportFatalEnd(const HeadlessMachine& m, const std::string& setupFile)
{
    std::string text;
    for (char c : m.Console()) {
        if (c != '\r') text += c;
    }
    const size_t first = text.find_first_not_of('\n');
    if (first == std::string::npos) return;
    text.erase(0, first);
    if (text.back() != '\n') text += '\n';
    std::fputs(text.c_str(), stderr);
    const std::string advice = FatalAdvice(text, setupFile, "");
    if (!advice.empty()) std::fprintf(stderr, "mordak-replay: %s\n", advice.c_str());
}

std::string RowText(const HeadlessMachine& m, int row)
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

void PrintJson(HeadlessMachine& m)
{
    std::string out = "{\"rows\": [";
    for (int row = 0; row < ScreenRowCount; ++row) {
        if (row > 0) out += ", ";
        out += JsonString(RowText(m, row));
    }
    out += "], \"attributes\": [";
    for (int row = 0; row < ScreenRowCount; ++row) {
        std::string attributes;
        for (int column = 0; column < m.Columns(); ++column) {
            attributes += static_cast<char>(m.AttrAt(row, column));
        }
        out += (row == 0 ? "\"" : ", \"") + Hex(attributes) + "\"";
    }
    const uint64_t bells = m.TonesAt(BellFrequencyHz);
    const bool visible = m.CursorScreenRow() < ScreenRowCount;
    out += "],\n \"cursor\": {\"row\": " + std::to_string(m.CursorScreenRow()) +
           ", \"column\": " + std::to_string(m.CursorScreenColumn()) +
           ", \"visible\": " + (visible ? "true" : "false") + "}";
    const ProgramView program = m.Program();
    out += ",\n \"terminal_cursor\": {\"row\": " + std::to_string(program.CursorRow) +
           ", \"column\": " + std::to_string(program.CursorColumn) + "}";
    out += ",\n \"sent\": \"" + Hex(m.Sent()) + "\"";
    out += ", \"sent_dropped\": " + std::to_string(LineSentDropped(1));
    out += ", \"bells\": " + std::to_string(bells);
    out += ", \"exit\": " + std::to_string(m.ExitCode()) + "}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

void PrintHtml(const HeadlessMachine& m)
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

void PrintText(const HeadlessMachine& m)
{
    std::string out;
    for (int row = 0; row < ScreenRowCount; ++row) out += RowText(m, row) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// The scratch directory of the running machine, for a terminating signal's end.
std::atomic<bool> ScratchKnown{false};
std::string ScratchDirectory;

// Terminating signals are taken by a thread of their own, which removes the scratch directory
// and then ends the process by the same signal, as it would have ended without the replay's
// care: a replay that is killed (short of SIGKILL) leaves nothing in the temporary directory.
constexpr int EndingSignals[] = {SIGTERM, SIGINT,  SIGHUP,  SIGQUIT, SIGPIPE,   SIGUSR1,
                                 SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

void RemoveScratchOnEndingSignals()
{
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : EndingSignals) sigaddset(&ending, signal);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);  // the machine's thread inherits the mask
    std::thread([ending] {
        int signal = 0;
        if (sigwait(&ending, &signal) != 0) return;
        if (ScratchKnown.load()) {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchDirectory, ignored);
        }
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigaction(signal, &fallback, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        raise(signal);
        _exit(128 + signal);
    }).detach();
}

std::string WorkloadName(const std::string& input)
{
    if (input == "-") return "stdin";
    const size_t slash = input.find_last_of('/');
    return slash == std::string::npos ? input : input.substr(slash + 1);
}

}  // namespace

int Replay(int argc, char** argv)
{
    ReplayOptions options;
    std::string message;
    switch (ParseReplayCommandLine(argc, argv, options, message)) {
        case ReplayCommand::Help: std::fputs(ReplayHelpText(), stdout); return 0;
        case ReplayCommand::Version: std::fputs(ReplayVersionText(), stdout); return 0;
        case ReplayCommand::Error:
            std::fprintf(stderr,
                         "mordak-replay: %s\nTry 'mordak-replay --help' for more information.\n",
                         message.c_str());
            return 2;
        case ReplayCommand::Replay: break;
    }

    HeadlessOptions machine;
    machine.Fusion = FusionFromEnvironment();
    machine.RecordTones = false;
    machine.HostReadsLine = false;  // what the terminal sends waits in the line's buffer
    machine.DiscardStreams = true;
    // The adapter as mordak's --adapter makes it: a monochrome one starts in mode 7.
    machine.Adapter = options.Adapter;
    if (options.Adapter == AdapterKind::Mda) machine.VideoMode = VideoModeMonochrome;
    std::string setupFile;
    if (!FindSetupFile(options, machine, setupFile, message)) return Fail(message);
    WarnOfComPort(setupFile);
    const bool fromStdin = options.Input == "-";
    int error = 0;
    std::FILE* input = fromStdin ? stdin : OpenToRead(options.Input, error);
    if (!input) return Fail(CannotRead(options.Input, error));
    // A raw capture, or a recording (mordak --record) up to --at.
    CaptureReader capture;
    if (!capture.Open(input, message)) return Fail(options.Input + ": " + message);
    if (options.HaveAt && !capture.Recording())
        return Fail("--at needs an asciicast recording, and " + options.Input + " is none");
    if (options.HaveAt) capture.StopAfter(options.AtSeconds);

    // The input goes to the line a piece at a time as the line asks for it, so that a long
    // capture never lies in memory whole; the time spent reading it is left out of --stats.
    size_t received = 0;
    int readError = 0;
    std::chrono::steady_clock::duration reading{};
    RemoveScratchOnEndingSignals();
    machine.Start = false;
    HeadlessMachine m(machine);
    ScratchDirectory = m.Directory();
    ScratchKnown = true;
    m.Start();  // runs until the program is first idle
    m.HostStreams([&](uint8_t* to, size_t max) {
        const auto before = std::chrono::steady_clock::now();
        const size_t count = capture.Read(to, max);
        if (capture.ReadError() != 0 && readError == 0) readError = capture.ReadError();
        received += count;
        reading += std::chrono::steady_clock::now() - before;
        return count;
    });
    const auto first = std::chrono::steady_clock::now();
    m.RunUntilIdle();  // every byte received and interpreted
    const auto last = std::chrono::steady_clock::now();
    if (!fromStdin) std::fclose(input);
    if (readError != 0) {
        return Fail(CannotRead(fromStdin ? "standard input" : options.Input, readError));
    }
    if (!capture.Problem().empty()) return Fail(options.Input + ": " + capture.Problem());
    if (!m.Ended()) {
        m.Press(KeyF10);
        m.RunUntilEnd();
    }

    errno = 0;
    if (options.Json) {
        PrintJson(m);
    } else if (options.Html) {
        PrintHtml(m);
    } else {
        PrintText(m);
    }
    // The screen is the replay's whole result: a standard output that cannot take it (a full
    // disk, a closed pipe) fails the replay.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno != 0 ? errno : EIO;
        return Fail(std::string("cannot write the screen: ") + std::strerror(error));
    }
    if (options.Stats) {
        const double seconds = std::chrono::duration<double>(last - first - reading).count();
        const double rate = seconds > 0 ? static_cast<double>(received) / 1e6 / seconds : 0.0;
        std::fprintf(stderr, "mordak %s %zu %.6f %.2f\n", WorkloadName(options.Input).c_str(),
                     received, seconds, rate);
        // A second line only when the terminal dropped received bytes, so that the figures'
        // line stays as the benchmark runners read it.
        const uint32_t lost = m.Program().RingDropped;
        if (lost != 0) {
            std::fprintf(stderr,
                         "mordak-replay: %u received bytes lost: the receive buffer was full\n",
                         lost);
        }
    }
    if (m.ExitCode() == 1) ReportFatalEnd(m, setupFile);
    return m.ExitCode();
}

int main(int argc, char** argv)
{
    // Whatever fails inside (memory that runs out) ends as a reason and status 2, with the
    // scratch directory removed by the machine's end.
    try {
        return Replay(argc, argv);
    } catch (const std::exception& failure) {
        return Fail(failure.what());
    }
}
