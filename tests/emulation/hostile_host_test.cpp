// Streams that have broken terminals before, sent by the host on COM1: huge and wrapping
// parameters, runs of separators and resets, the last cell of a 132-column row, a cursor
// restored beyond the width, thousands of width and screen-mode switches, and every byte value
// inside every state of the interpreter. After each stream nothing may be written in video
// memory outside the screen, the terminal's state must be valid and the program must still
// answer ESC [ c; where the outcome is defined, the cursor is where it must be. Each stream runs
// on an 80-column VGA and on a 40-column mode under a multitasker's shadow buffer. A host that
// asks for replies without end and never reads them finds the line's buffer full and the rest
// lost, never a buffer that grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/base.h"
#include "files/files.h"
#include "headless/invariants.h"
#include "headless/setup_image.h"
#include "screen/screen.h"
#include "screen/screen_internal.h"
#include "serial/serial_state.h"
#include "tests/support/screen_picture.h"

namespace {

std::string Repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

struct HostileCase {
    const char* Name;
    std::string Stream;
    // The terminal cursor afterwards (row, column); 0: not defined by the stream.
    int Row = 0;
    int Column = 0;
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << Visible(c.Stream.substr(0, 60));
}

const std::string Wide = "\x1b[?3h";
const std::string Narrow = "\x1b[?3l";
const std::string LastCell = "\x1b[24;132H";

const std::vector<HostileCase> HostileCases = {
    {"CursorUpBy65535IsIgnored", "\x1b[5;5H\x1b[65535A", 5, 5},
    {"CursorDownBy65535IsIgnored", "\x1b[5;5H\x1b[65535B", 5, 5},
    {"CursorForwardBy65535IsIgnored", "\x1b[5;5H\x1b[65535C", 5, 5},
    {"CursorBackwardBy65535IsIgnored", "\x1b[5;5H\x1b[65535D", 5, 5},
    {"CursorUpBy32768IsIgnored", "\x1b[5;5H\x1b[32768A", 5, 5},
    {"CursorUpBy65536WrapsToOne", "\x1b[5;5H\x1b[65536A", 4, 5},
    {"CursorUpBy65537WrapsToOne", "\x1b[5;5H\x1b[65537A", 4, 5},
    {"CursorForwardBy131073WrapsToOne", "\x1b[5;5H\x1b[131073C", 5, 6},
    {"PositionAt65535IsIgnored", "\x1b[5;5H\x1b[65535;65535H", 5, 5},
    {"PositionAt65560WrapsToRow24", "\x1b[65560;65537H", 24, 1},
    {"TwentyDigitParameterWraps", "\x1b[5;5H\x1b[99999999999999999999A", 5, 5},
    {"RegionOf65535RowsIsIgnored", "\x1b[5;5H\x1b[65535;65535r", 5, 5},
    {"RegionWrappingTo2And10IsSet", "\x1b[?6h\x1b[65538;65546r", 2, 1},
    {"ParametersOf65535InEveryFinal",
     "\x1b[65535m\x1b[65535J\x1b[65535K\x1b[65535g\x1b[65535h\x1b[65535l\x1b[?65535h"
     "\x1b[?65535l\x1b[65535c\x1b[65535;65535;65535;65535;65535;65535;65535;65535;65535;"
     "65535m"},
    {"AThousandSeparatorsAbandonTheSequence", "\x1b[" + std::string(1000, ';') + "H"},
    {"AThousandPrivateSeparators", "\x1b[?" + std::string(1000, ';') + "h"},
    {"AThousandSeparatorsOfDigits", "\x1b[" + Repeated("9;", 1000) + "m"},
    {"AThousandResets",
     Repeated("text\x1b"
              "c",
              1000),
     1, 1},
    {"AThousandResetsInsideSequencesAreText",
     Repeated("\x1b[12;\x1b"
              "c\x1b[?3\x1b"
              "c",
              1000),
     1, 81},
    {"LastCellOf132ColumnsWithoutWrap", Wide + LastCell + "XYZ", 24, 133},
    {"LastCellOf132ColumnsWithWrap", Wide + "\x1b[?7h" + LastCell + "XYZ", 24, 3},
    {"LastCellOf132ColumnsInsertMode", Wide + "\x1b[4h\x1b[?7h" + LastCell + "XYZ", 24, 3},
    {"LastCellOf132ColumnsErased", Wide + LastCell + "X\x1b[K\x1b[1K\x1b[2K\x1b[J\x1b[1J", 24, 133},
    {"LastCellOf132ColumnsTabsAndIndex",
     Wide + LastCell +
         "\t\x1b"
         "D\x1b"
         "E\x1bM\x1b[C",
     23, 2},
    {"LastCellOf132ColumnsInARegion", Wide + "\x1b[20;24r\x1b[?6h\x1b[5;132HX\nY\r\nZ", 24, 2},
    {"RestoredBeyondTheWidthPrintsAndErases",
     Wide + LastCell +
         "X\x1b"
         "7" +
         Narrow +
         "\x1b"
         "8AB\x1b[K\x1b[1K\x1b[2K",
     24, 81},
    {"RestoredBeyondTheWidthWraps",
     Wide + "\x1b[?7h" + LastCell +
         "X\x1b"
         "7" +
         Narrow +
         "\x1b"
         "8AB\x1b[K",
     24, 3},
    {"RestoredBeyondTheWidthInsertMode",
     Wide +
         "\x1b[5;132HX\x1b"
         "7" +
         Narrow +
         "\x1b[4h\x1b"
         "8ABC\x1b[K\x1b[1K",
     5, 81},
    {"RestoredBeyondTheWidthThenMoved",
     Wide + LastCell +
         "X\x1b"
         "7" +
         Narrow +
         "\x1b"
         "8\x1b[A\x1b[C\x08\x1b[K\tQ",
     24, 81},
    {"WidthSwitchedTenThousandTimes", Repeated(Wide, 10000), 1, 1},
    {"WidthSwitchedBackAndForthTenThousandTimes", Repeated(Wide + "x" + Narrow + "y", 5000), 1, 2},
    {"ScreenReversedTenThousandTimes", Repeated("\x1b[?5h", 10000)},
    {"ScreenReversedAndBackTenThousandTimes", Repeated("\x1b[?5hA\x1b[?5lB", 5000)},
    {"WidthAndScreenModeTenThousandTimes", Repeated("\x1b[?3;5h", 10000), 1, 1},
};

// The machines every stream runs on.
struct ScreenCase {
    const char* Name;
    HeadlessOptions Options;
};

HeadlessOptions Shadow40()
{
    HeadlessOptions options;
    options.VideoMode = 1;
    options.ShadowSegment = 0x9000;
    options.ShadowOffset = 0x0100;
    return options;
}

const std::vector<ScreenCase> ScreenCases = {
    {"Vga80", HeadlessOptions{}},
    {"Shadow40", Shadow40()},
};

void PrintTo(const ScreenCase& screen, std::ostream* os)
{
    *os << screen.Name;
}

class HostileHost : public ::testing::TestWithParam<std::tuple<HostileCase, ScreenCase>> {};

TEST_P(HostileHost, LeavesVideoMemoryAndTheTerminalSound)
{
    const auto& [c, screen] = GetParam();
    Headless m(screen.Options);
    const reliability::VideoGuard guard(screen.Options.ShadowSegment, screen.Options.ShadowOffset);
    m.HostSends(c.Stream);
    m.RunUntilIdle();
    ASSERT_FALSE(m.Ended()) << m.Console();
    EXPECT_EQ(guard.Check(), "");
    EXPECT_EQ(reliability::CheckTerminalState(m), "");
    if (screen.Options.ShadowSegment != 0) {
        EXPECT_EQ(reliability::CheckShadowShown(screen.Options.ShadowSegment,
                                                screen.Options.ShadowOffset),
                  "");
    }
    if (c.Row != 0) {
        EXPECT_EQ(Screen.CursorRow, c.Row);
        EXPECT_EQ(Screen.CursorColumn, c.Column);
    }
    EXPECT_EQ(reliability::CheckAnswers(m), "");
    EXPECT_EQ(Serial.DroppedBytes, 0u);
}

INSTANTIATE_TEST_SUITE_P(Streams, HostileHost,
                         testing::Combine(testing::ValuesIn(HostileCases),
                                          testing::ValuesIn(ScreenCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) +
                                    std::get<1>(info.param).Name;
                         });

// Every byte value inside every state of the interpreter: the state's introducer, the byte,
// a printable character, then CAN ESC [ c. One machine per state goes through all 256 bytes,
// each inheriting what the ones before it left.
struct StateCase {
    const char* Name;
    std::string Introducer;
};

const std::vector<StateCase> States = {
    {"Ground", ""},
    {"Escape", "\x1b"},
    {"ControlSequence", "\x1b["},
    {"ControlSequenceParameters", "\x1b[1;22"},
    {"ControlSequenceTenthParameter", "\x1b[" + std::string(9, ';')},
    {"DecPrivate", "\x1b[?"},
    {"DecPrivateParameters", "\x1b[?3;6"},
    {"G0Designation", "\x1b("},
    {"G1Designation", "\x1b)"},
    {"Hash", "\x1b#"},
};

void PrintTo(const StateCase& state, std::ostream* os)
{
    *os << Visible(state.Introducer);
}

class EveryByte : public ::testing::TestWithParam<std::tuple<StateCase, ScreenCase>> {};

TEST_P(EveryByte, InsideTheStateLeavesTheTerminalSound)
{
    const auto& [state, screen] = GetParam();
    Headless m(screen.Options);
    const reliability::VideoGuard guard(screen.Options.ShadowSegment, screen.Options.ShadowOffset);
    for (int b = 0; b < 256; ++b) {
        m.HostSends(state.Introducer + static_cast<char>(b) + "x");
        m.RunUntilIdle();
        ASSERT_FALSE(m.Ended()) << m.Console();
        ASSERT_EQ(guard.Check(), "") << "byte " << b;
        ASSERT_EQ(reliability::CheckTerminalState(m), "") << "byte " << b;
        ASSERT_EQ(reliability::CheckAnswers(m), "") << "byte " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, EveryByte, testing::Combine(testing::ValuesIn(States), testing::ValuesIn(ScreenCases)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).Name) + std::get<1>(info.param).Name;
    });

// A damaged setup file whose width no screen has (above 32767): the host's moves and text must
// still leave the cursor on the screen, video memory outside the screen alone and the status
// line intact.
const std::vector<HostileCase> DamagedWidthCases = {
    {"CursorForwardBy32767IsRefused", "\x1b[4h\x1b[2;1H\x1b[32767CX", 2, 2},
    {"CursorForwardTo32766ThenInsert", "\x1b[4h\x1b[2;1H\x1b[32765C\x1b[CXY", 2, 32767},
    {"ThirtyThousandCharactersThenInsert",
     "\x1b[2;1H" + std::string(32770, 'x') + "\x1b[4hXY\x1b[K\x1b[1K", 2, 32767},
};

class HostileHostOnADamagedWidth : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileHostOnADamagedWidth, KeepsTheCursorTheStatusLineAndVideoMemory)
{
    SetupRecordFields r;
    r.ScreenWidth = 40000;
    Headless m(WithSetupFile(r));
    const reliability::VideoGuard guard;
    m.HostSends(GetParam().Stream);
    m.RunUntilIdle();
    EXPECT_EQ(guard.Check(), "");
    EXPECT_EQ(reliability::CheckTerminalState(m), "");
    EXPECT_EQ(Screen.CursorRow, GetParam().Row);
    EXPECT_EQ(Screen.CursorColumn, GetParam().Column);
    EXPECT_EQ(reliability::CheckAnswers(m), "");
}

INSTANTIATE_TEST_SUITE_P(Streams, HostileHostOnADamagedWidth, testing::ValuesIn(DamagedWidthCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ESC Z and ESC [ c without end from a host that never reads: the replies fill the line's
// buffer, every reply byte beyond it is lost and counted, and the host that reads at last finds
// the first replies whole and a terminal that still answers.
TEST(HostileHostThatNeverReads, RepliesBeyondTheLineBufferAreLostAndCounted)
{
    HeadlessOptions options;
    options.HostReadsLine = false;
    Headless m(options);
    constexpr size_t Requests = 40000;  // 280,000 reply bytes, four times the buffer
    size_t left = Requests;
    m.HostStreams([&](uint8_t* to, size_t max) {
        size_t count = 0;
        for (; left > 0 && count + 3 <= max; --left) {
            const std::string_view request = left % 2 ? "\x1bZ" : "\x1b[c";
            std::copy(request.begin(), request.end(), to + count);
            count += request.size();
        }
        return count;
    });
    m.RunUntilIdle();
    ASSERT_FALSE(m.Ended()) << m.Console();
    const size_t replied = Requests * reliability::DeviceAttributesReply.size();
    EXPECT_EQ(reliability::CheckLineBuffer(), "");
    EXPECT_EQ(LineSentWaiting(1), LineSentLimit);
    EXPECT_EQ(LineSentDropped(1), replied - LineSentLimit);
    const std::string replies =
        Repeated(std::string(reliability::DeviceAttributesReply), Requests / 2);
    EXPECT_TRUE(m.Sent() == replies.substr(0, LineSentLimit)) << "the first replies, whole";
    EXPECT_EQ(reliability::CheckAnswers(m), "");
    EXPECT_EQ(Serial.DroppedBytes, 0u);
}

}  // namespace
