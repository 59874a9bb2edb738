// The interpreter alone, linked against a recording stand-in of the operations it calls: for each
// case the bytes received, and the calls they make in order. Here the order and the arguments
// are the point (which parameter reaches which operation, what starts afresh and what adds);
// what the screen then shows is checked through the whole machine in interpreter_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "emulation/emulation.h"
#include "tests/emulation/recorded/recording_operations.h"

namespace {

using namespace std::literals;

struct CallCase {
    const char* Name;
    std::string_view Input;
    const char* Calls;
};

// Rendition codes: normal 7, bold 8, underline 10, blink 128, reverse 112.
const CallCase CallCases[] = {
    {"RenditionsInOrderAFirstStartsAfreshALaterOneAdds", "\x1b[1;4m\x1b[1;0m\x1b[m\x1b[5;1;7m"sv,
     "SetRendition(8) AddRendition(10) SetRendition(8) AddRendition(7) SetRendition(7) "
     "SetRendition(128) AddRendition(8) AddRendition(112)"},
    {"RenditionsTakenAwayWhereverTheyStandAndColoursIgnored",
     "\x1b[22m\x1b[7;27m\x1b[31;24;25m\x1b[31m"sv,
     "RemoveRendition(8) SetRendition(112) RemoveRendition(112) RemoveRendition(10) "
     "RemoveRendition(128)"},
    {"TenModeParametersReachTheModesInOrder", "\x1b[1;2;3;5;6;8;9;12;18;4h"sv,
     "SetAnsiMode(1,1) SetAnsiMode(2,1) SetAnsiMode(3,1) SetAnsiMode(5,1) SetAnsiMode(6,1) "
     "SetAnsiMode(8,1) SetAnsiMode(9,1) SetAnsiMode(12,1) SetAnsiMode(18,1) SetAnsiMode(4,1)"},
    {"AnEleventhParameterAbandonsAndWhatFollowsIsText", "\x1b[1;2;3;5;6;8;9;12;18;4;4hX"sv,
     "PutChar('4') PutChar('h') PutChar('X')"},
    {"DecPrivateModesInOrder", "\x1b[?1;3l\x1b[?25h"sv,
     "SetDecMode(1,0) SetDecMode(3,0) SetDecMode(25,1)"},
    {"CursorPositionTakesRowThenColumnEachOneWhenZero", "\x1b[5;10H\x1b[;7f\x1b[H\x1b[0;0H"sv,
     "CursorTo(10,5) CursorTo(7,1) CursorTo(1,1) CursorTo(1,1)"},
    {"MovesCountZeroAsOneAndWrapModulo65536", "\x1b[A\x1b[0B\x1b[3C\x1b[2D\x1b[65537A"sv,
     "CursorBy(0,-1) CursorBy(0,1) CursorBy(3,0) CursorBy(-2,0) CursorBy(0,-1)"},
    {"EraseInDisplayAndInLineByTheirParameter",
     "\x1b[J\x1b[1J\x1b[2J\x1b[3J\x1b[K\x1b[1K\x1b[2K\x1b[3K"sv,
     "EraseBelow EraseAbove EraseTerminal EraseLineRight EraseLineLeft EraseLineLeft "
     "EraseLineRight"},
    {"NextLineReturnsThenIndexes",
     "\n\x1b"
     "E\x1bM"sv,
     "Index CursorTo(1,0) Index ReverseIndex"},
};

void PrintTo(const CallCase& c, std::ostream* os)
{
    *os << c.Name;
}

class InterpreterCalls : public ::testing::TestWithParam<CallCase> {};

TEST_P(InterpreterCalls, AreMadeInOrder)
{
    const CallCase& c = GetParam();
    TakeCalls();
    for (char b : c.Input) FeedByte(static_cast<uint8_t>(b));
    EXPECT_EQ(TakeCalls(), c.Calls);
}

INSTANTIATE_TEST_SUITE_P(Cases, InterpreterCalls, ::testing::ValuesIn(CallCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
