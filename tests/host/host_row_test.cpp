// The host's row as the user's terminal gets it: text that came from outside MORDAK (a
// program's standard error, a file name a far sender chose, a name in the download directory)
// shows every byte that is no printable character of the terminal's as '?', so that nothing of
// it can act on the terminal. The monitor draws into a pseudo-terminal standing in for the
// user's terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/lines/com_lines.h"
#include "host/monitor.h"
#include "host/tools/host_tools.h"
#include "platform/machine.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/monitor_terminal.h"

namespace {

using namespace std::string_literals;

class HostRowOnTerminal : public MonitorOnTerminal {
protected:
    void BeforeStop() override { HideHostRow(); }
    std::string Drain() { return TakeDrawn(); }
};

// Bytes as a failure shows them: printable ASCII as it is, every other byte in hex.
std::string Visible(const std::string& bytes)
{
    std::string shown;
    for (const char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "<%02x>", static_cast<unsigned char>(c));
        shown += c >= 0x20 && c < 0x7F ? std::string(1, c) : hex;
    }
    return shown;
}

// The row reads as it should among curses' own sequences, and no C1 control reaches the
// terminal, raw or as UTF-8.
void ExpectNothingActs(const std::string& got, const std::string& row, const std::string& text)
{
    EXPECT_NE(got.find(row), std::string::npos) << Visible(text) << "\n" << Visible(got);
    for (size_t at = 0; at < got.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(got[at]);
        const unsigned char next =
            at + 1 < got.size() ? static_cast<unsigned char>(got[at + 1]) : 0;
        EXPECT_FALSE(c >= 0x80 && c <= 0x9F) << Visible(text) << ": a C1 control at " << at;
        EXPECT_FALSE(c == 0xC2 && next >= 0x80 && next <= 0x9F)
            << Visible(text) << ": an encoded C1 control at " << at;
        // A UTF-8 character's continuation bytes are no controls.
        if (c >= 0xC2 && c <= 0xF4) {
            while (at + 1 < got.size() && (static_cast<unsigned char>(got[at + 1]) & 0xC0) == 0x80)
                ++at;
        }
    }
}

TEST_F(HostRowOnTerminal, BytesThatAreNoCharacterShowAsQuestionMarks)
{
    ASSERT_TRUE(Started);
    struct Case {
        std::string Text;
        std::string Row;
    };
    const Case cases[] = {
        {"csi \2332J end"s, " csi ?2J end"},           // C1 control, raw
        {"csi \302\2332J end"s, " csi ??2J end"},      // C1 control, UTF-8
        {"osc \x1b]2;x\x07 end"s, " osc ?]2;x? end"},  // C0 controls
        {"del \x7f end"s, " del ? end"},
        {"latin caf\xe9! end"s, " latin caf?! end"},  // not UTF-8: the next byte stays
        {"cut \xe2\x82I end"s, " cut ??I end"},
        {"utf-8 caf\xc3\xa9 end"s, " utf-8 caf\xc3\xa9 end"},  // a character is kept
    };
    std::vector<std::string> got;
    for (const Case& c : cases) {
        ShowHostRow(c.Text);
        got.push_back(Drain());
        HideHostRow();  // so that curses draws the next one whole
        Drain();
    }
    Finish();  // the failures reach the test's own output
    for (size_t i = 0; i < got.size(); ++i) ExpectNothingActs(got[i], cases[i].Row, cases[i].Text);
}

// A program's standard error, shown on the row while it runs, is the same outside text.
TEST_F(HostRowOnTerminal, AProgramsMessagesCannotActOnTheTerminal)
{
    ASSERT_TRUE(Started);
    LoopbackListener server;
    std::string message;
    MachineOptions options;
    ASSERT_TRUE(
        ParseLine("tcp:127.0.0.1:" + std::to_string(server.Port), options.Lines[0], message))
        << message;
    ASSERT_TRUE(OpenLines(options, message)) << message;
    const int far = server.Accept();
    ASSERT_GE(far, 0);
    LineProgram program;
    program.Arguments = {"/bin/sh", "-c",
                         "printf 'said \\233 2J \\302\\233 end\\n' >&2; sleep 0.5"};
    program.Title = "test";
    const ProgramResult result = RunProgramOnLine(1, program);
    EXPECT_EQ(result.Outcome, ProgramOutcome::Done) << result.Message;
    const std::string got = Drain();
    close(far);
    CloseLines();
    Finish();
    ExpectNothingActs(got, " test: said ? 2J ?? end", "a program's standard error");
}
}  // namespace
