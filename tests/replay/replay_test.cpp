// mordak-replay as a user runs it: a small capture in, the screen out as text or as JSON.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/setup/setup_test_support.h"

namespace {

using namespace std::literals;
namespace fs = std::filesystem;

constexpr std::string_view StatusLine =
    " F5-Communications  F6-Video  F7-Keyboard  F8-VT emulation  F9-File    F10-Exit ";

// Text, bold text, a special graphics picture (04h), DEL, a code page 437 line, a bell and a
// Device Attributes request.
constexpr auto Capture = "Hello\r\n\x1b[1mBold\x1b[0m \x1b(0`\x1b(B\x7f\xc4\x07\x1b[c"sv;

std::string Blanks(size_t n)
{
    return std::string(n, ' ');
}

std::string Repeat(std::string_view s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// A decimal number with exactly `decimals` digits after the point.
bool IsDecimal(const std::string& s, size_t decimals)
{
    const size_t point = s.find('.');
    if (point == 0 || point == std::string::npos || s.size() - point - 1 != decimals) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i != point && (s[i] < '0' || s[i] > '9')) return false;
    }
    return true;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, std::string_view contents)
{
    std::ofstream(path, std::ios::binary) << contents;
}

// Runs the tool in a directory of its own, so that nothing it writes can go unnoticed.
class Replay : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/mordak-replay-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        tool_ = fs::read_symlink("/proc/self/exe").parent_path() / "tools/replay/mordak-replay";
        ASSERT_TRUE(fs::exists(tool_)) << tool_;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The tool's exit status; its standard output and error land in out_ and err_.
    int Run(const std::string& arguments, std::string_view input)
    {
        WriteFile(dir_ / "capture.vt", input);
        const std::string command =
            "cd '" + dir_.string() + "' && '" + tool_.string() + "' " + arguments + " > out 2> err";
        const int status = std::system(command.c_str());
        out_ = ReadFile(dir_ / "out");
        err_ = ReadFile(dir_ / "err");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
    fs::path tool_;
    std::string out_;
    std::string err_;
};

TEST_F(Replay, PrintsTheScreenAsText)
{
    ASSERT_EQ(Run("capture.vt", Capture), 0) << err_;
    std::string expected = std::string(StatusLine) + "\n";
    expected += "Hello" + Blanks(75) + "\n";
    expected += "Bold \u2666\u2302\u2500" + Blanks(72) + "\n";
    for (int row = 3; row < 25; ++row) expected += Blanks(80) + "\n";
    EXPECT_EQ(out_, expected);
    EXPECT_EQ(err_, "");
}

TEST_F(Replay, PrintsTheScreenAsJson)
{
    ASSERT_EQ(Run("--json capture.vt", Capture), 0) << err_;
    std::string expected = "{\"rows\": [\"" + std::string(StatusLine) + "\", \"Hello" + Blanks(75) +
                           "\", \"Bold \u2666\u2302\u2500" + Blanks(72) + "\"";
    for (int row = 3; row < 25; ++row) expected += ", \"" + Blanks(80) + "\"";
    expected += "], \"attributes\": [\"" + Repeat("70", 80) + "\", \"" + Repeat("07", 80) +
                "\", \"" + Repeat("0f", 4) + Repeat("07", 76) + "\"";
    for (int row = 3; row < 25; ++row) expected += ", \"" + Repeat("07", 80) + "\"";
    expected += "],\n \"cursor\": {\"row\": 2, \"column\": 8, \"visible\": true},\n";
    expected += " \"terminal_cursor\": {\"row\": 2, \"column\": 9},\n";
    expected += " \"sent\": \"1b5b3f313b3263\", \"sent_dropped\": 0, \"bells\": 1, \"exit\": 0}\n";
    EXPECT_EQ(out_, expected);
}

TEST_F(Replay, StartsFromTheGivenSetupFile)
{
    WriteFile(dir_ / "reversed.set", WithBytes(DefaultSetupFile(), ScreenReverseAt, "\x01"));
    ASSERT_EQ(Run("--json --setup reversed.set capture.vt", "x"), 0) << err_;
    EXPECT_NE(out_.find("\"attributes\": [\"" + Repeat("07", 80) + "\", \"" + Repeat("70", 80)),
              std::string::npos)
        << out_;
}

TEST_F(Replay, WritesTheLogOnlyInItsScratchDirectory)
{
    WriteFile(dir_ / "logging.set", WithBytes(DefaultSetupFile(), LoggingAt, "\x01"));
    ASSERT_EQ(Run("--setup logging.set capture.vt", Capture), 0) << err_;
    EXPECT_FALSE(fs::exists(dir_ / "MORDAK.LOG"));
    EXPECT_FALSE(fs::exists(dir_ / "MORDAK.SET"));
}

// What the terminal sends is kept as far as the line's buffer holds it, the rest counted.
TEST_F(Replay, KeepsWhatTheTerminalSendsAsTheLineBufferHoldsItAndCountsTheRest)
{
    constexpr size_t Requests = 20000;  // each answered with ESC [ ? 1 ; 2 c
    ASSERT_EQ(Run("--json capture.vt", Repeat("\x1bZ", Requests)), 0) << err_;
    const size_t sent = out_.find("\"sent\": \"");
    ASSERT_NE(sent, std::string::npos) << out_;
    const size_t end = out_.find('"', sent + 9);
    EXPECT_EQ(end - (sent + 9), 2 * 65536u);
    EXPECT_NE(out_.find("\"sent_dropped\": " + std::to_string(Requests * 7 - 65536) + ","),
              std::string::npos);
}

// A replay ended by a signal takes its scratch directory with it, and a log that the settings
// switch on was never written there: the temporary directory is as it was.
TEST_F(Replay, AKilledReplayLeavesNothingBehindAndWritesNoLog)
{
    const fs::path temporary = dir_ / "tmp";
    fs::create_directory(temporary);
    WriteFile(dir_ / "logging.set", WithBytes(DefaultSetupFile(), LoggingAt, "\x01"));
    ASSERT_EQ(mkfifo((dir_ / "input").c_str(), 0600), 0);
    const pid_t replay = fork();
    ASSERT_GE(replay, 0);
    if (replay == 0) {
        setenv("TMPDIR", temporary.c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execl(tool_.c_str(), "mordak-replay", "--setup", (dir_ / "logging.set").c_str(),
              (dir_ / "input").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const int input = open((dir_ / "input").c_str(), O_WRONLY);
    ASSERT_GE(input, 0);
    const std::string text = Repeat("logged text\r\n", 10000);
    ASSERT_EQ(write(input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    const auto scratchFiles = [&] {
        std::vector<std::string> names;
        for (const auto& scratch : fs::directory_iterator(temporary)) {
            for (const auto& file : fs::directory_iterator(scratch)) {
                names.push_back(file.path().filename().string());
            }
            names.push_back(scratch.path().filename().string());
        }
        return names;
    };
    // The replay's start may take long on a loaded machine: up to 30 s.
    for (int i = 0; i < 3000 && scratchFiles().size() < 2; ++i) usleep(10'000);
    usleep(200'000);  // the log would be written at the machine's idle
    const std::vector<std::string> during = scratchFiles();
    EXPECT_EQ(std::count(during.begin(), during.end(), "MORDAK.LOG"), 0);
    EXPECT_EQ(std::count(during.begin(), during.end(), "MORDAK.SET"), 1) << "the copy";
    kill(replay, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(replay, &status, 0), replay);
    close(input);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(fs::is_empty(temporary)) << "the scratch directory is gone";
}

TEST_F(Replay, ReadsStandardInputAndPrintsStatistics)
{
    ASSERT_EQ(Run("--stats < capture.vt", "Hi"), 0) << err_;
    EXPECT_EQ(out_.substr(0, 3 + StatusLine.size()), std::string(StatusLine) + "\nHi");
    ASSERT_FALSE(err_.empty());
    EXPECT_EQ(err_.back(), '\n');
    std::istringstream line(err_);
    std::vector<std::string> fields;
    for (std::string field; line >> field;) fields.push_back(field);
    ASSERT_EQ(fields.size(), 5u) << err_;
    EXPECT_EQ(fields[0], "mordak");
    EXPECT_EQ(fields[1], "stdin");
    EXPECT_EQ(fields[2], "2");
    EXPECT_TRUE(IsDecimal(fields[3], 6)) << err_;
    EXPECT_TRUE(IsDecimal(fields[4], 2)) << err_;
}

// The setup file comes from the current directory, as for the program started there, unless
// --setup names one or none: here the directory's file turns Auto Wrap on, the other reverses
// the screen.
TEST_F(Replay, TakesTheSetupFileFromTheCurrentDirectoryUnlessToldOtherwise)
{
    WriteFile(dir_ / "MORDAK.SET", WithBytes(DefaultSetupFile(), AutoWrapAt, "\x01"));
    WriteFile(dir_ / "reversed.set", WithBytes(DefaultSetupFile(), ScreenReverseAt, "\x01"));
    const std::string line = std::string(79, 'a') + "bc";
    const std::string wrapped = std::string(79, 'a') + "b\nc" + Blanks(79) + "\n";
    const std::string cut = std::string(79, 'a') + "c\n" + Blanks(80) + "\n";
    struct Case {
        const char* Arguments;
        std::string Rows;  // rows 1 and 2
        bool Reversed;
    };
    const Case cases[] = {
        {"capture.vt", wrapped, false},
        {"--setup none capture.vt", cut, false},
        {"--setup reversed.set capture.vt", cut, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments);
        ASSERT_EQ(Run(c.Arguments, line), 0) << err_;
        EXPECT_EQ(out_.substr(StatusLine.size() + 1, 2 * 81), c.Rows);
        ASSERT_EQ(Run(std::string("--json ") + c.Arguments, line), 0) << err_;
        const std::string row1 = "\", \"" + Repeat(c.Reversed ? "70" : "07", 80) + "\"";
        EXPECT_NE(out_.find("\"attributes\": [\"" + Repeat(c.Reversed ? "07" : "70", 80) + row1),
                  std::string::npos)
            << out_;
    }
}

// A script tells a failed start from a good one by the exit status alone.
TEST_F(Replay, ExitsWithTheProgramsExitCode)
{
    WriteFile(dir_ / "com3.set", WithBytes(DefaultSetupFile(), ComPortAt, "\x03"));
    EXPECT_EQ(Run("--setup com3.set capture.vt", Capture), 1) << err_;
    EXPECT_EQ(Run("--json --setup com3.set capture.vt", Capture), 1) << err_;
    EXPECT_NE(out_.find("\"exit\": 1}"), std::string::npos) << out_;
    EXPECT_EQ(Run("--setup none capture.vt", Capture), 0) << err_;
}

// A capture made on a monochrome PC replays as it looked there: underline is underlined, where
// a colour adapter shows its colours.
TEST_F(Replay, ReplaysOnTheAdapterGiven)
{
    ASSERT_EQ(Run("--html --adapter mda capture.vt", "\x1b[4mU\x1b[m"), 0) << err_;
    EXPECT_NE(out_.find("<span class=\"f7 b0 u\">U<"), std::string::npos) << out_;
    ASSERT_EQ(Run("--html capture.vt", "\x1b[4mU\x1b[m"), 0) << err_;
    EXPECT_NE(out_.find("<span class=\"f0 b7\">U<"), std::string::npos) << out_;
}

// A fatal end is said on standard error as mordak says it: the program's message, then which
// file and what to do. A setup file that selects COM2, which the capture never reaches, is
// warned of.
TEST_F(Replay, SaysWhatToDoAboutTheSetupFile)
{
    WriteFile(dir_ / "com3.set", WithBytes(DefaultSetupFile(), ComPortAt, "\x03"));
    EXPECT_EQ(Run("--setup com3.set capture.vt", Capture), 1);
    EXPECT_EQ(err_,
              "could not open com port\nmordak-replay: com3.set selects COM3, and the PC has COM1 "
              "and COM2: delete it to start with the defaults\n");

    WriteFile(dir_ / "MORDAK.SET", DefaultSetupFile().substr(0, 25));
    EXPECT_EQ(Run("capture.vt", Capture), 1);
    EXPECT_EQ(err_, "IO error reading setup file\nmordak-replay: MORDAK.SET in " + dir_.string() +
                        " is damaged (25 bytes): delete it to start with the defaults\n");

    WriteFile(dir_ / "MORDAK.SET", WithBytes(DefaultSetupFile(), ComPortAt, "\x02"));
    EXPECT_EQ(Run("capture.vt", Capture), 0);
    EXPECT_NE(err_.find("warning: MORDAK.SET in " + dir_.string() +
                        " selects COM2, and the capture is fed to COM1"),
              std::string::npos)
        << err_;
}

// Exit status 2, nothing on standard output, and a message that names what was wrong.
TEST_F(Replay, RefusesWhatItCannotUseAndSaysWhy)
{
    std::filesystem::create_directory(dir_ / "folder");
    struct Case {
        const char* Arguments;
        const char* Message;
    };
    const Case cases[] = {
        {"--bogus capture.vt", "mordak-replay: unknown option --bogus\n"},
        {"capture.vt capture.vt", "mordak-replay: only one FILE, not capture.vt\n"},
        {"capture.vt --setup", "mordak-replay: --setup needs a FILE or none\n"},
        {"--adapter hercules capture.vt", "mordak-replay: --adapter needs vga, ega, cga or mda\n"},
        {"missing.vt", "mordak-replay: cannot read missing.vt: No such file or directory\n"},
        {"folder", "mordak-replay: cannot read folder: Is a directory\n"},
        {"--setup folder capture.vt", "mordak-replay: cannot read folder: Is a directory\n"},
        {"--setup missing.set capture.vt",
         "mordak-replay: cannot read missing.set: No such file or directory\n"},
        // No end, or an open that would wait for a writer: the program would not open either.
        {"--setup /dev/zero capture.vt",
         "mordak-replay: cannot read /dev/zero: not a plain file\n"},
        {"--setup fifo capture.vt", "mordak-replay: cannot read fifo: not a plain file\n"},
    };
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments);
        EXPECT_EQ(Run(c.Arguments, Capture), 2);
        EXPECT_EQ(out_, "");
        EXPECT_EQ(err_.substr(0, err_.find('\n') + 1), c.Message);
    }
    // A MORDAK.SET in the current directory that cannot be read is not passed over either.
    fs::create_symlink("/dev/zero", dir_ / "MORDAK.SET");
    EXPECT_EQ(Run("capture.vt", Capture), 2);
    EXPECT_EQ(err_, "mordak-replay: cannot read MORDAK.SET: not a plain file\n");
    fs::remove(dir_ / "MORDAK.SET");
    std::filesystem::create_directory(dir_ / "MORDAK.SET");
    EXPECT_EQ(Run("capture.vt", Capture), 2);
    EXPECT_EQ(err_, "mordak-replay: cannot read MORDAK.SET: Is a directory\n");
}

// The screen is the replay's whole result: one that cannot be written fails the replay.
TEST_F(Replay, AScreenThatCannotBeWrittenFailsTheReplay)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    WriteFile(dir_ / "capture.vt", Capture);
    for (const char* format : {"", "--json ", "--html "}) {
        SCOPED_TRACE(format);
        const std::string command = "cd '" + dir_.string() + "' && '" + tool_.string() + "' " +
                                    format + "capture.vt > /dev/full 2> err";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
        EXPECT_EQ(ReadFile(dir_ / "err"),
                  "mordak-replay: cannot write the screen: No space left on device\n");
    }
}

TEST_F(Replay, DescribesItselfAndShowsTheProgramsVersion)
{
    ASSERT_EQ(Run("--help", ""), 0);
    for (const char* word : {"usage: mordak-replay", "--json", "--stats", "--setup FILE",
                             "--setup none", "MORDAK.SET", "standard input", "Exit status"}) {
        EXPECT_NE(out_.find(word), std::string::npos) << word;
    }
    ASSERT_EQ(Run("--version", ""), 0);
    const std::string version = out_;
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "mordak";
    if (!fs::exists(program)) GTEST_SKIP() << "no " << program;
    std::string command =
        "'" + program.string() + "' --version > '" + (dir_ / "out").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(version, "mordak-replay" + ReadFile(dir_ / "out").substr(6));
    EXPECT_EQ(version.substr(0, 14), "mordak-replay ");
}

}  // namespace
