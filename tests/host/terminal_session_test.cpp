// MORDAK as a user runs it: the mordak binary in an 80x25 tmux pane of a private tmux server,
// on a local shell. The pane's text is read with capture-pane; waits are polls with a bounded
// total time. Without tmux (or without the binary beside the tests) these tests are skipped.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/real_run.h"

namespace {

namespace fs = std::filesystem;
using reliability::BesideTheTests;
using reliability::Output;
using reliability::Quoted;
using reliability::ReadWholeFile;
constexpr int PatienceSeconds = 30;

// A private tmux server with one 80x25 pane that runs mordak on /bin/sh with the prompt
// "prompt> ", noting the terminal's modes before and after and mordak's exit code.
class TerminalSession : public ::testing::Test {
protected:
    std::string com1_ = "exec:env PS1='prompt> ' /bin/sh";
    int rows_ = 25;

    void SetUp() override
    {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
        fs::path mordak = BesideTheTests("mordak");
        if (!fs::exists(mordak)) GTEST_SKIP() << "no mordak binary beside the tests";
        char pattern[] = "/tmp/mordak-session-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        // The pane runs `session`, which runs mordak through `run-mordak` (whose pid is mordak's).
        std::ofstream(directory_ / "run-mordak")
            << "echo $$ > pid\nexec " << Quoted(mordak.string()) << " --com1 " << Quoted(com1_)
            << "\n";
        std::ofstream(directory_ / "session") << "cd " << Quoted(directory_.string()) << R"(
export LANG=C.UTF-8
stty -g > before
sh ./run-mordak
code=$?
stty -g > after
echo "EXIT=$code"
exec sleep 600
)";
        // The pane's own background is not black, as in many themes.
        Tmux("new-session -d -s mordak -x 80 -y " + std::to_string(rows_) + " " +
             Quoted("sh " + (directory_ / "session").string()) +
             " \\; set-option -g status off \\; set-option -g window-style bg=colour236");
        started_ = true;
    }

    void TearDown() override
    {
        if (started_) Tmux("kill-server");
        if (!directory_.empty()) fs::remove_all(directory_);
    }

    std::string Tmux(const std::string& arguments)
    {
        return Output("tmux -S " + Quoted((directory_ / "tmux").string()) + " -f /dev/null " +
                      arguments + " 2>&1");
    }

    std::string Screen() { return Tmux("capture-pane -p -t mordak"); }

    // The pane's rows with their colours (SGR), trailing blanks kept.
    std::vector<std::string> CapturedRows()
    {
        std::vector<std::string> rows;
        std::istringstream lines(Tmux("capture-pane -p -e -N -t mordak"));
        for (std::string line; std::getline(lines, line);) rows.push_back(line);
        return rows;
    }

    // The cells of an 80-column row of capture-pane -e shown in the pane's default background:
    // those while no background colour holds (none yet, or after SGR 0 or 49), and those
    // missing at its end. `explicitBackground` comes from the row before and goes to the next.
    static int CellsInDefaultColours(const std::string& row, bool& explicitBackground)
    {
        int cells = 0;
        int holes = 0;
        for (size_t i = 0; i < row.size();) {
            if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
                size_t end = row.find('m', i);
                std::istringstream parameters(row.substr(i + 2, end - i - 2));
                std::vector<int> values;
                for (std::string v; std::getline(parameters, v, ';');)
                    values.push_back(v.empty() ? 0 : std::atoi(v.c_str()));
                if (values.empty()) values.push_back(0);
                for (size_t k = 0; k < values.size(); ++k) {
                    int v = values[k];
                    if (v == 0 || v == 49) explicitBackground = false;
                    if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) explicitBackground = true;
                    if (v == 48) explicitBackground = true, k += 2;
                    if (v == 38) k += 2;
                }
                i = end + 1;
                continue;
            }
            if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) {
                ++cells;
                if (!explicitBackground) ++holes;
            }
            ++i;
        }
        return holes + (cells < 80 ? 80 - cells : 0);
    }

    // Polls the pane until `text` shows, for at most PatienceSeconds.
    bool WaitForText(const std::string& text)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(PatienceSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Screen().find(text) != std::string::npos) return true;
            usleep(50'000);
        }
        return Screen().find(text) != std::string::npos;
    }

    void ExpectTerminalRestored()
    {
        EXPECT_EQ(ReadWholeFile(directory_ / "before"), ReadWholeFile(directory_ / "after"))
            << "the terminal's modes after mordak";
        EXPECT_EQ(Tmux("display-message -p -t mordak "
                       "'#{alternate_on} #{keypad_flag} #{keypad_cursor_flag} #{cursor_flag}'"),
                  "0 0 0 1\n")
            << "normal screen, keypad and cursor keys in normal mode, cursor shown";
    }

    fs::path directory_;
    bool started_ = false;
};

TEST_F(TerminalSession, ShellPromptCommandOutputAndF10)
{
    ASSERT_TRUE(WaitForText("F10-Exit")) << Screen();
    ASSERT_TRUE(WaitForText("prompt>")) << Screen();
    EXPECT_EQ(Tmux("display-message -p -t mordak '#{keypad_flag}'"), "1\n")
        << "the keypad is in application mode while mordak runs";

    // Too small a terminal shows a notice until it is large enough again; what is typed
    // meanwhile, blind, is dropped.
    Tmux("resize-window -t mordak -x 60 -y 20");
    EXPECT_TRUE(WaitForText("MORDAK needs a terminal of at least 80 columns")) << Screen();
    EXPECT_TRUE(WaitForText("keys are ignored")) << Screen();
    Tmux("send-keys -t mordak 'touch typed-blind' Enter");
    Tmux("resize-window -t mordak -x 80 -y 25");
    EXPECT_TRUE(WaitForText("F10-Exit")) << Screen();

    Tmux("send-keys -t mordak \"echo hel''lo\" Enter");
    ASSERT_TRUE(WaitForText("\nhello\n")) << Screen();
    EXPECT_FALSE(fs::exists(directory_ / "typed-blind")) << "a command typed under the notice ran";
    // Every cell of the PC's screen in explicit colours, none in the pane's own (the pane's
    // TERM, screen, has 8 colours and 64 pairs).
    bool background = false;  // capture-pane carries the colours from row to row
    for (const std::string& row : CapturedRows())
        EXPECT_EQ(CellsInDefaultColours(row, background), 0) << row;

    Tmux("send-keys -t mordak F10");
    ASSERT_TRUE(WaitForText("EXIT=0")) << Screen();
    ExpectTerminalRestored();
}

TEST_F(TerminalSession, SigtermEndsWith143AndRestoresTheTerminal)
{
    ASSERT_TRUE(WaitForText("prompt>")) << Screen();
    pid_t mordak = static_cast<pid_t>(std::atoi(ReadWholeFile(directory_ / "pid").c_str()));
    ASSERT_GT(mordak, 0);
    ASSERT_EQ(kill(mordak, SIGTERM), 0);
    ASSERT_TRUE(WaitForText("EXIT=143")) << Screen();
    ExpectTerminalRestored();
}

// tmux has no title stack: the title MORDAK wrote (a silent line's) is taken away at the end,
// not left naming a line of a MORDAK that has gone.
class TerminalSessionProgramEnds : public TerminalSession {
protected:
    TerminalSessionProgramEnds() { com1_ = "exec:echo bye"; }
};

TEST_F(TerminalSessionProgramEnds, TheTitleGoesWithMordak)
{
    ASSERT_TRUE(WaitForText("bye")) << Screen();
    const std::string silent = "MORDAK - COM1 is silent: the program has ended\n";
    auto title = [&] { return Tmux("display-message -p -t mordak '#{pane_title}'"); };
    for (int i = 0; i < 100 && title() != silent; ++i) usleep(50'000);
    EXPECT_EQ(title(), silent);
    Tmux("send-keys -t mordak F10");
    ASSERT_TRUE(WaitForText("EXIT=0")) << Screen();
    EXPECT_EQ(title(), "\n");
}

// A window of 80x24 shows the PC's 24 terminal rows, live, with the status line's legend in its
// title; grown to 25 rows, the legend is back on the screen.
class TerminalSessionOf24Rows : public TerminalSession {
protected:
    TerminalSessionOf24Rows() { rows_ = 24; }
};

TEST_F(TerminalSessionOf24Rows, ShowsTheTerminalRowsAndPutsTheLegendInTheTitle)
{
    ASSERT_TRUE(WaitForText("prompt>")) << Screen();
    auto title = [&] { return Tmux("display-message -p -t mordak '#{pane_title}'"); };
    const std::string legend =
        "MORDAK - F5-Communications  F6-Video  F7-Keyboard  "
        "F8-VT emulation  F9-File  F10-Exit\n";
    for (int i = 0; i < 100 && title() != legend; ++i) usleep(50'000);
    EXPECT_EQ(title(), legend);
    EXPECT_EQ(Screen().find("F10-Exit"), std::string::npos) << Screen();
    EXPECT_EQ(Screen().rfind("prompt>", 0), 0u) << "the terminal's row 1 on top\n" << Screen();

    Tmux("send-keys -t mordak \"echo hel''lo\" Enter");
    ASSERT_TRUE(WaitForText("\nhello\n")) << Screen();

    Tmux("resize-window -t mordak -x 80 -y 25");
    ASSERT_TRUE(WaitForText("F10-Exit")) << Screen();
    for (int i = 0; i < 100 && title() != "MORDAK\n"; ++i) usleep(50'000);
    EXPECT_EQ(title(), "MORDAK\n");
    Tmux("send-keys -t mordak F10");
    ASSERT_TRUE(WaitForText("EXIT=0")) << Screen();
}

}  // namespace
