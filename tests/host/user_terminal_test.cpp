// The user's terminal as the PC's monitor and keyboard, in real runs: the mordak binary on a
// pseudo-terminal, its bytes to the terminal replayed on a small model of an xterm, to see in
// which colours each cell was left, what the rows say and what the title is. Also the terminals
// and lines refused at the start, and an Esc typed together with the next key.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/real_run.h"

namespace {

using reliability::RealRun;

constexpr int Columns = 80;
constexpr int PcRows = 25;
constexpr int Default = -1;  // the terminal's own colour

// An xterm as far as curses drives it: cursor moves, erasing in the current background colour,
// scrolling regions, inserting and deleting, SGR colours and reverse, the title (OSC 0 and 2),
// UTF-8 text. Other sequences are skipped.
class TerminalModel {
public:
    struct Cell {
        char32_t Glyph = U' ';
        int Foreground = Default;
        int Background = Default;  // as shown: the foreground under reverse
    };

    explicit TerminalModel(int rows) : rows_(rows), bottom_(rows - 1) { cells_ = Blank(rows); }

    void Feed(const std::string& bytes)
    {
        for (unsigned char b : bytes) Byte(b);
    }

    const Cell& At(int row, int column) const { return cells_[row][column]; }
    const std::string& Title() const { return title_; }
    std::string Row(int row) const
    {
        std::string text;
        for (const Cell& cell : cells_[row]) text += cell.Glyph < 0x80 ? char(cell.Glyph) : '?';
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

private:
    using Line = std::array<Cell, Columns>;

    std::vector<Line> Blank(int rows) const { return std::vector<Line>(rows, BlankLine()); }
    Line BlankLine() const
    {
        Line line;
        line.fill(Cell{U' ', Default, reverse_ ? foreground_ : background_});
        return line;
    }

    void Byte(unsigned char b)
    {
        switch (state_) {
            case State::Ground: Ground(b); break;
            case State::Escape:
                state_ = State::Ground;
                if (b == '[') {
                    state_ = State::Csi;
                    parameters_.clear();
                } else if (b == ']') {
                    state_ = State::Osc;
                    parameters_.clear();
                } else if (b == '(' || b == ')') {
                    state_ = State::Charset;
                } else if (b == 'M') {
                    if (row_ == top_)
                        Scroll(top_, -1);
                    else if (row_ > 0)
                        --row_;
                } else if (b == '7') {
                    savedRow_ = row_, savedColumn_ = column_;
                } else if (b == '8') {
                    row_ = savedRow_, column_ = savedColumn_;
                }
                break;
            case State::Charset: state_ = State::Ground; break;
            case State::Osc:
                if (b == 0x07 || b == 0x1B) {
                    if (parameters_.rfind("0;", 0) == 0 || parameters_.rfind("2;", 0) == 0)
                        title_ = parameters_.substr(2);
                    state_ = b == 0x1B ? State::Escape : State::Ground;
                } else {
                    parameters_ += char(b);
                }
                break;
            case State::Csi:
                if (b >= 0x40 && b <= 0x7E) {
                    state_ = State::Ground;
                    Csi(char(b));
                } else {
                    parameters_ += char(b);
                }
                break;
        }
    }

    void Ground(unsigned char b)
    {
        if (utf8Remaining_ > 0 && (b & 0xC0) == 0x80) {
            glyph_ = glyph_ << 6 | (b & 0x3F);
            if (--utf8Remaining_ == 0) Put(glyph_);
            return;
        }
        utf8Remaining_ = 0;
        if (b == 0x1B)
            state_ = State::Escape;
        else if (b == '\r')
            column_ = 0, wrapDue_ = false;
        else if (b == '\n')
            LineFeed();
        else if (b == 0x08 && column_ > 0)
            --column_, wrapDue_ = false;
        else if (b == '\t')
            column_ = std::min(Columns - 1, (column_ / 8 + 1) * 8);
        else if (b >= 0xC0)
            glyph_ = b & (b >= 0xF0   ? 0x07
                          : b >= 0xE0 ? 0x0F
                                      : 0x1F),
            utf8Remaining_ = b >= 0xF0   ? 3
                             : b >= 0xE0 ? 2
                                         : 1;
        else if (b >= 0x20 && b < 0x7F)
            Put(b);
    }

    void Put(char32_t glyph)
    {
        if (wrapDue_) {
            column_ = 0;
            LineFeed();
        }
        cells_[row_][column_] = {glyph, reverse_ ? background_ : foreground_,
                                 reverse_ ? foreground_ : background_};
        last_ = glyph;
        if (column_ == Columns - 1)
            wrapDue_ = true;
        else
            ++column_;
    }

    void LineFeed()
    {
        wrapDue_ = false;
        if (row_ == bottom_)
            Scroll(top_, 1);
        else if (row_ < rows_ - 1)
            ++row_;
    }

    // Lines from `from` to the region's bottom move up (count > 0) or down, blanks coming in.
    void Scroll(int from, int count)
    {
        for (; count > 0; --count) {
            cells_.erase(cells_.begin() + from);
            cells_.insert(cells_.begin() + bottom_, BlankLine());
        }
        for (; count < 0; ++count) {
            cells_.erase(cells_.begin() + bottom_);
            cells_.insert(cells_.begin() + from, BlankLine());
        }
    }

    void Erase(int row, int from, int to)
    {
        for (int c = from; c < to; ++c) cells_[row][c] = BlankLine()[0];
    }

    void Csi(char final)
    {
        if (!parameters_.empty() && (parameters_[0] == '?' || parameters_[0] == '>')) {
            if (parameters_ == "?1049h" || parameters_ == "?1049l") cells_ = Blank(rows_);
            return;
        }
        std::vector<int> p;
        std::string number;
        for (char c : parameters_ + ";") {
            if (c == ';') {
                p.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
                number.clear();
            } else {
                number += c;
            }
        }
        auto n = [&](size_t i, int otherwise = 1) {
            return i < p.size() && p[i] ? p[i] : otherwise;
        };
        wrapDue_ = false;
        switch (final) {
            case 'H':
            case 'f': row_ = n(0) - 1, column_ = n(1) - 1; break;
            case 'd': row_ = n(0) - 1; break;
            case 'G':
            case '`': column_ = n(0) - 1; break;
            case 'A': row_ -= n(0); break;
            case 'B': row_ += n(0); break;
            case 'C': column_ += n(0); break;
            case 'D': column_ -= n(0); break;
            case 'J':
                if (n(0, 0) == 0) {
                    Erase(row_, column_, Columns);
                    for (int r = row_ + 1; r < rows_; ++r) Erase(r, 0, Columns);
                } else if (n(0, 0) == 2) {
                    for (int r = 0; r < rows_; ++r) Erase(r, 0, Columns);
                }
                break;
            case 'K':
                if (n(0, 0) == 0) Erase(row_, column_, Columns);
                if (n(0, 0) == 1) Erase(row_, 0, column_ + 1);
                if (n(0, 0) == 2) Erase(row_, 0, Columns);
                break;
            case 'X': Erase(row_, column_, std::min(Columns, column_ + n(0))); break;
            case 'b':
                for (int i = 0; i < n(0); ++i) Put(last_);
                break;
            case 'r':
                top_ = n(0) - 1, bottom_ = n(1, rows_) - 1;
                row_ = column_ = 0;
                break;
            case 'L': Scroll(row_, -n(0)); break;
            case 'M': Scroll(row_, n(0)); break;
            case 'S': Scroll(top_, n(0)); break;
            case 'T': Scroll(top_, -n(0)); break;
            case '@':
            case 'P': {
                Line& line = cells_[row_];
                for (int i = 0; i < n(0); ++i) {
                    if (final == '@') {
                        std::copy_backward(line.begin() + column_, line.end() - 1, line.end());
                        line[column_] = BlankLine()[0];
                    } else {
                        std::copy(line.begin() + column_ + 1, line.end(), line.begin() + column_);
                        line[Columns - 1] = BlankLine()[0];
                    }
                }
                break;
            }
            case 'm': Rendition(p); break;
            default: break;
        }
        row_ = std::clamp(row_, 0, rows_ - 1);
        column_ = std::clamp(column_, 0, Columns - 1);
    }

    void Rendition(const std::vector<int>& p)
    {
        for (size_t i = 0; i < p.size(); ++i) {
            int v = p[i];
            if (v == 0)
                foreground_ = background_ = Default, reverse_ = false;
            else if (v == 7)
                reverse_ = true;
            else if (v == 27)
                reverse_ = false;
            else if (v >= 30 && v <= 37)
                foreground_ = v - 30;
            else if (v == 39)
                foreground_ = Default;
            else if (v >= 40 && v <= 47)
                background_ = v - 40;
            else if (v == 49)
                background_ = Default;
            else if (v >= 90 && v <= 97)
                foreground_ = v - 90 + 8;
            else if (v >= 100 && v <= 107)
                background_ = v - 100 + 8;
            else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
                (v == 38 ? foreground_ : background_) = p[i + 2];
                i += 2;
            }
        }
    }

    enum class State { Ground, Escape, Charset, Osc, Csi } state_ = State::Ground;
    int rows_;
    int top_ = 0;
    int bottom_;
    std::vector<Line> cells_;
    int row_ = 0, column_ = 0, savedRow_ = 0, savedColumn_ = 0;
    bool wrapDue_ = false;
    int foreground_ = Default, background_ = Default;
    bool reverse_ = false;
    char32_t glyph_ = 0, last_ = U' ';
    int utf8Remaining_ = 0;
    std::string parameters_;
    std::string title_;
};

TerminalModel Replayed(const RealRun& run, int rows = PcRows)
{
    TerminalModel terminal(rows);
    terminal.Feed(run.Output());
    return terminal;
}

// The cells of the PC's 80x25 screen shown in the terminal's default colours, as "row,column".
std::vector<std::string> CellsInDefaultColours(const TerminalModel& terminal)
{
    std::vector<std::string> holes;
    for (int r = 0; r < PcRows; ++r) {
        for (int c = 0; c < Columns; ++c) {
            const auto& cell = terminal.At(r, c);
            bool blank = cell.Glyph == U' ' || cell.Glyph == 0xA0;
            if (cell.Background == Default || (!blank && cell.Foreground == Default))
                holes.push_back(std::to_string(r) + "," + std::to_string(c));
        }
    }
    return holes;
}

const std::string PromptShell = "exec:env PS1='prompt> ' /bin/sh";

class UserTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!RealRun::Available()) GTEST_SKIP() << "no mordak binary beside the tests";
    }
};

// Every cell of the PC's screen is drawn in its own attribute's colours, on a terminal of 256
// colours and on one of 8 colours with only 64 pairs, at the start and after a command.
TEST_F(UserTerminal, EveryCellOfThePcScreenHasItsOwnColours)
{
    for (const char* term : {"xterm-256color", "xterm"}) {
        SCOPED_TRACE(term);
        RealRun run;
        ASSERT_TRUE(run.Start({"--com1", PromptShell}, term));
        ASSERT_TRUE(run.WaitForText("prompt>")) << run.Errors();
        run.Drain(300);
        EXPECT_EQ(CellsInDefaultColours(Replayed(run)), std::vector<std::string>{});
        run.Type("clear; echo 'one two'\r");
        ASSERT_TRUE(run.WaitForText("one two"));
        run.Drain(300);
        TerminalModel terminal = Replayed(run);
        EXPECT_EQ(terminal.Row(1), "one two");
        EXPECT_EQ(CellsInDefaultColours(terminal), std::vector<std::string>{});
    }
}

// Esc typed just before another key (a fast typist, a paste) reaches the line as ESC and that
// key, never as one Alt key.
TEST_F(UserTerminal, EscAndTheNextKeyInOneBurstAreBothSent)
{
    RealRun run;
    ASSERT_TRUE(run.Start(
        {"--com1",
         "exec:stty raw -echo; echo ready; dd bs=1 count=3 of=got 2>/dev/null; sleep 60"}));
    ASSERT_TRUE(run.WaitForText("ready"));
    run.Type("\x1bxz");
    EXPECT_TRUE(run.WaitUntil(
        [&] { return reliability::ReadWholeFile(run.Directory() / "got") == "\x1bxz"; }, 15))
        << "got: " << reliability::ReadWholeFile(run.Directory() / "got");
}

// A terminal that cannot move its cursor, and the user's own terminal named as a line, are
// refused at the start with a message and exit code 2.
TEST_F(UserTerminal, WhatCannotServeIsRefusedWithExitCode2)
{
    struct Refused {
        const char* Name;
        std::vector<std::string> Arguments;
        const char* Term;
        const char* Message;
    };
    for (const Refused& r : {
             Refused{"dumb terminal", {"--com1", "none"}, "dumb", "cannot move its cursor"},
             Refused{"/dev/tty as a line",
                     {"--com1", "/dev/tty"},
                     "xterm",
                     "the terminal MORDAK runs in"},
             Refused{"the terminal's device as a line",
                     {"--com2", "/dev/stdin"},
                     "xterm",
                     "the terminal MORDAK runs in"},
         }) {
        SCOPED_TRACE(r.Name);
        RealRun run;
        ASSERT_TRUE(run.Start(r.Arguments, r.Term));
        EXPECT_EQ(run.WaitForExit(10), 2);
        EXPECT_NE(run.Errors().find(r.Message), std::string::npos) << run.Errors();
        EXPECT_EQ(run.TerminalNow(), run.TerminalBefore());
    }
}

// A command line longer than the screen is wide stays whole in bash, with Auto Wrap off (as at
// the start) and on (F8, F3).
TEST_F(UserTerminal, ALongCommandLineStaysWholeInBothWrapStates)
{
    if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash";
    RealRun run;
    ASSERT_TRUE(run.Start({"--com1", "exec:env PS1='prompt> ' bash --norc --noprofile"}));
    ASSERT_TRUE(run.WaitForText("prompt>"));
    for (bool wrap : {false, true}) {
        SCOPED_TRACE(wrap ? "Auto Wrap on" : "Auto Wrap off");
        if (wrap) {
            run.Type("\x03");  // a fresh prompt
            run.Drain(300);
            run.Type(std::string(reliability::XtermF8) + std::string(reliability::XtermF3));
            run.Drain(500);
            run.Type(reliability::XtermEsc);
            run.Drain(500);
        }
        const std::string command = "echo " + std::string(110, wrap ? 'w' : 'n');
        run.Type(command);
        run.Drain(800);
        TerminalModel terminal = Replayed(run);
        std::string rows;
        for (int r = 1; r < PcRows; ++r) rows += terminal.Row(r);
        EXPECT_NE(rows.find("prompt> " + command), std::string::npos) << rows;
    }
}

// A line that falls silent is named in the title and on the row below the PC's screen, which
// stays as it was.
TEST_F(UserTerminal, ASilentLineIsNamedBesideThePcScreen)
{
    RealRun run;
    ASSERT_TRUE(run.Start({"--com1", PromptShell}, "xterm-256color", 26));
    ASSERT_TRUE(run.WaitForText("prompt>"));
    run.Type("echo bye; exit\r");
    ASSERT_TRUE(run.WaitForText("the program has ended"));
    run.Drain(300);
    TerminalModel terminal = Replayed(run, 26);
    EXPECT_EQ(terminal.Title(), "MORDAK - COM1 is silent: the program has ended");
    EXPECT_EQ(terminal.Row(25), " COM1 is silent: the program has ended");
    EXPECT_EQ(terminal.Row(2), "bye");
}

// A port the program moves to that has no line (F5 F1 to COM2, with --com2 none) is named as a
// silent line is, until the program is back on a port that has one.
TEST_F(UserTerminal, APortWithNoLineIsNamedBesideThePcScreen)
{
    RealRun run;
    ASSERT_TRUE(run.Start({"--com1", PromptShell}, "xterm-256color", 26));
    ASSERT_TRUE(run.WaitForText("prompt>"));
    const std::string otherPort = std::string(reliability::XtermF5) + "\x1bOP";
    run.Type(otherPort);
    run.Drain(300);
    run.Type(reliability::XtermEsc);
    ASSERT_TRUE(run.WaitForText("COM2 has no line"));
    run.Drain(300);
    TerminalModel terminal = Replayed(run, 26);
    EXPECT_EQ(terminal.Title(), "MORDAK - COM2 has no line");
    EXPECT_EQ(terminal.Row(25), " COM2 has no line");

    run.Type(otherPort);
    run.Drain(300);
    run.Type(reliability::XtermEsc);
    run.Drain(500);
    terminal = Replayed(run, 26);
    EXPECT_EQ(terminal.Title(), "MORDAK");
    EXPECT_EQ(terminal.Row(25), "");
}

// A speed chosen while bash waits at its prompt is the one its commands see, although readline
// gives its terminal back the settings it saved before the change at every Enter.
TEST_F(UserTerminal, TheLineSpeedChosenAtABashPromptStays)
{
    if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash";
    RealRun run;
    ASSERT_TRUE(run.Start({"--com1", "exec:env PS1='prompt> ' bash --norc --noprofile"}));
    ASSERT_TRUE(run.WaitForText("prompt>"));
    // F5 F2: the next speed, 4800 bit/s, given to the line on leaving.
    run.Type(std::string(reliability::XtermF5) + std::string(reliability::XtermF2));
    run.Drain(300);
    run.Type(reliability::XtermEsc);
    run.Drain(500);
    for (int command = 0; command < 2; ++command) {
        run.ForgetOutput();
        run.Type("stty speed\r");
        ASSERT_TRUE(run.WaitForText("prompt>")) << RealRun::Drawn(run.Output());
    }
    EXPECT_NE(RealRun::Drawn(run.Output()).find("4800"), std::string::npos)
        << RealRun::Drawn(run.Output());
}

}  // namespace
