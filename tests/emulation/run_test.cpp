// The interpreter's own loop over a run (FeedRun: steps recognised and acted upon, the screen
// held) against its byte-at-a-time self (FeedByte for each byte), on the grammar's streams,
// without the main loop or the serial line. Where the two part, the failure names the token the
// run was in and what differs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/control.h"
#include "emulation/emulation.h"
#include "headless/setup_image.h"
#include "tests/screen/screen_fixture.h"
#include "tests/support/host_grammar.h"
#include "tests/support/screen_picture.h"

namespace {

// What the interpreter leaves, field by field.
std::vector<std::pair<const char*, std::string>> Left()
{
    size_t size = 0;
    const uint8_t* video = SegmentMemory(0xB800, size);
    const DisplayState d = InspectDisplay();
    const ScreenInspection s = InspectScreen();
    auto bytes = [](const auto& value) {
        return std::string(reinterpret_cast<const char*>(&value), sizeof value);
    };
    return {
        {"video memory", std::string(reinterpret_cast<const char*>(video), size)},
        {"BIOS cursor", bytes(d.CursorRow) + bytes(d.CursorColumn)},
        {"terminal cursor", bytes(s.CursorRow) + bytes(s.CursorColumn)},
        {"region", bytes(s.RegionTop) + bytes(s.RegionBottom)},
        {"interpreter state", bytes(Interpreter.CharHandler) + bytes(Interpreter.PreviousByte)},
        {"settings", SetupFileImage(SetupRecord)},
        {"sent", bytes(LineSentWaiting(1))},
    };
}

void Start()
{
    ProgramReload();
    StartScreen();
}

// The fields the two ways leave differently after each token's bytes, with FeedRun taking a
// token at a time; "" when none.
std::string FirstDifference(const std::vector<std::string>& tokens)
{
    std::vector<std::vector<std::pair<const char*, std::string>>> run;
    Start();
    for (const std::string& t : tokens) {
        FeedRun(reinterpret_cast<const uint8_t*>(t.data()), static_cast<uint16_t>(t.size()));
        run.push_back(Left());
    }
    Start();
    for (size_t i = 0; i < tokens.size(); ++i) {
        for (char b : tokens[i]) FeedByte(static_cast<uint8_t>(b));
        const auto byByte = Left();
        for (size_t k = 0; k < byByte.size(); ++k) {
            if (run[i][k].second != byByte[k].second)
                return std::string(byByte[k].first) + " after token " + std::to_string(i) + ", " +
                       Visible(tokens[i]) + ", of " + Visible(streams::Joined(tokens));
        }
    }
    return "";
}

TEST(InterpreterRun, LeavesWhatFeedingEachByteLeaves)
{
    for (uint32_t seed = 0; seed < 1000; ++seed) {
        const std::vector<std::string> tokens = streams::Grammar(seed).Stream(4 + seed % 40);
        const std::string failure = FirstDifference(tokens);
        ASSERT_EQ(failure, "") << "stream " << seed;
    }
}

// Control sequences whose parameters lie at the edges of how the loop reads them (eight bytes
// after ESC [ at a time): numbers of none to three digits, the bytes either side of the digits
// (/ and :), bytes from 80h whose low bits are digits, more parameters than the eight bytes hold,
// a final in the eighth byte. Text follows each, so that the bytes after ESC [ can be read as one
// word.
TEST(InterpreterRun, ControlSequenceParametersLeaveWhatFeedingEachByteLeaves)
{
    const char* const sequences[] = {
        "\x1b[5;17H",   "\x1b[17;5f",    "\x1b[;H",         "\x1b[H",           "\x1b[0;0H",
        "\x1b[05;007H", "\x1b[24;80H",   "\x1b[99;99H",     "\x1b[123;4H",      "\x1b[4;123H",
        "\x1b[4;\xB5H", "\x1b[\xB1;2H",  "\x1b[\xB1m",      "\x1b[5:7H",        "\x1b[5/7H",
        "\x1b[1;4;7m",  "\x1b[0;1;4;7m", "\x1b[1;2;3;4;5m", "\x1b[7;22;24;27m", "\x1b[;;;;;;;;;1m",
        "\x1b[3B",      "\x1b[12C",      "\x1b[22m",        "\x1b[?25l",        "\x1b[/;5H",
        "\x1b[:;5H",    "\x1b[1:H",
    };
    for (const char* sequence : sequences) {
        const std::vector<std::string> tokens = {"some text\r\n",
                                                 std::string(sequence) + "ABCDEFGHIJ"};
        EXPECT_EQ(FirstDifference(tokens), "") << Visible(sequence);
    }
}

}  // namespace
