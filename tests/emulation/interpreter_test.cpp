// The interpreter as the host drives it: each case is a byte string received on a freshly started
// terminal, with the screen, attributes, cursor and bytes sent that it must leave.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/headless.h"
#include "tests/support/screen_picture.h"

namespace {

using namespace std::literals;

constexpr auto DeviceAttributes = "\x1b[?1;2c"sv;

struct InterpreterCase {
    const char* Name;
    std::string_view Input;
    const char* Picture;
    std::string_view Sent = {};
};

const InterpreterCase Cases[] = {
    // Cursor positioning and movement
    {"CursorPositionForms", "\x1b[5;10Ha\x1b[;7fb\x1b[Hc\x1b[0;0Hd"sv, R"(
        @rows 1-5 cols 1-10
        |d     b   |
        |          |
        |          |
        |          |
        |         a|
        @cursor 1,2 )"},
    {"MovesCountZeroAsOne", "\x1b[10;10H\x1b[Aa\x1b[0Ab\x1b[3Dc"sv, R"(
        @rows 8-9 cols 8-12
        | c b |
        |  a  |
        @cursor 8,10 )"},
    {"ParameterWrapsModulo65536", "\x1b[10;10H\x1b[65537Ax"sv, R"(
        @rows 8-10 cols 9-11
        |   |
        | x |
        |   |
        @cursor 9,11 )"},
    {"IndexNextLineReverseIndex",
     "\x1b[5;5Ha\x1b"
     "Db\x1b"
     "Ec\x1bMd"sv,
     R"(
        @rows 5-7 cols 1-6
        |    a |
        | d   b|
        |c     |
        @cursor 6,3 )"},
    {"SaveAndRestoreCursor",
     "\x1b[3;4H\x1b"
     "7\x1b[10;10H\x1b"
     "8X"sv,
     R"(
        @rows 3-3 cols 3-5
        | X |
        @cursor 3,5 )"},
    {"BackspaceAndTab", "\tX\bY"sv, R"(
        @rows 1-1 cols 1-10
        |        Y |
        @cursor 1,10 )"},
    {"TabStopSetAndCleared", "\x1b[1;5H\x1bH\r\tA\x1b[1;5H\x1b[0g\r\tB"sv, R"(
        @rows 1-1 cols 1-10
        |    A   B |
        @cursor 1,10 )"},
    {"ScrollingRegionFromParameters", "\x1b[5;6r\x1b[6;1Ha\nb"sv, R"(
        @rows 4-7 cols 1-3
        |   |
        |a  |
        | b |
        |   |
        @cursor 6,3 )"},

    // Erasing: the parameter selects, any other value does nothing
    {"EraseLineFromCursor", "abcdef\x1b[1;3H\x1b[K"sv, R"(
        @rows 1-1 cols 1-6
        |ab    |
        @cursor 1,3 )"},
    {"EraseLineToCursor", "abcdef\x1b[1;3H\x1b[1K"sv, R"(
        @rows 1-1 cols 1-6
        |   def|
        @cursor 1,3 )"},
    {"EraseWholeLine", "abcdef\x1b[1;3H\x1b[2K"sv, R"(
        @rows 1-1 cols 1-6
        |      |
        @cursor 1,3 )"},
    {"EraseLineOtherValueDoesNothing", "abcdef\x1b[1;3H\x1b[3K"sv, R"(
        @rows 1-1 cols 1-6
        |abcdef|
        @cursor 1,3 )"},
    {"EraseBelow", "ab\r\nab\r\nab\x1b[2;2H\x1b[J"sv, R"(
        @rows 1-3 cols 1-2
        |ab|
        |a |
        |  |
        @cursor 2,2 )"},
    {"EraseAbove", "ab\r\nab\r\nab\x1b[2;2H\x1b[1J"sv, R"(
        @rows 1-3 cols 1-2
        |  |
        |  |
        |ab|
        @cursor 2,2 )"},
    {"EraseTerminal", "ab\r\nab\r\nab\x1b[2;2H\x1b[2J"sv, R"(
        @rows 1-3 cols 1-2
        |  |
        |  |
        |  |
        @cursor 2,2 )"},
    {"EraseDisplayOtherValueDoesNothing", "ab\r\nab\r\nab\x1b[2;2H\x1b[3J"sv, R"(
        @rows 1-3 cols 1-2
        |ab|
        |ab|
        |ab|
        @cursor 2,2 )"},

    // Renditions: a first 0, 1, 4, 5 or 7 starts afresh; underline shows as reverse in colour
    {"RenditionOrders",
     "\x1b[1;4mA\x1b[1m\x1b[4mB\x1b[1;0mC\x1b[mD\x1b[1;4m\x1b[22mE\x1b[31mF\x1b[0mG"
     "\x1b[5;1;7mH\x1b[7;27mI"sv,
     R"(
        @rows 1-1 cols 1-9
        |ABCDEFGHI|
        @attrs n=07 b=0F r=70 u=78 x=F8
        |urbnrrnxn| )"},

    // Modes
    {"InsertAndNewLineModesInOrder", "abc\r\x1b[4;20hX\nY"sv, R"(
        @rows 1-2 cols 1-5
        |Xabc |
        |Y    |
        @cursor 2,2 )"},
    {"ColumnModeResetErasesAndHomes", "abc\x1b[5;5H\x1b[?1;3l"sv, R"(
        @rows 1-5 cols 1-5
        |     |
        |     |
        |     |
        |     |
        |     |
        @cursor 1,1 )"},
    {"DecPrivateModeSetsAutoWrap", "\x1b[?7h\x1b[1;79Habcd"sv, R"(
        @rows 1-2 cols 1-80
        |                                                                              ab|
        |cd                                                                              |
        @cursor 2,3 )"},
    {"OriginModeLeavesTheCursor", "\x1b[5;20r\x1b[3;3H\x1b[?6hX\x1b[1;1HY"sv, R"(
        @rows 3-5 cols 1-3
        |  X|
        |   |
        |Y  |
        @cursor 5,2 )"},
    {"TenParametersAreCarriedOut", "ab\r\x1b[1;2;3;5;6;8;9;12;18;4hX"sv, R"(
        @rows 1-1 cols 1-4
        |Xab |
        @cursor 1,2 )"},

    // Abandoned sequences: the byte that ends one is lost, what follows is ground-state text
    {"EleventhParameterAbandons", "ab\r\x1b[1;2;3;5;6;8;9;12;18;4;4hX"sv, R"(
        @rows 1-1 cols 1-4
        |4hX |
        @cursor 1,4 )"},
    {"QuestionMarkAfterParameterAbandons", "\x1b[1?7h\x1b[1;79Habcd"sv, R"(
        @rows 1-1 cols 1-80
        |7h                                                                            ad|
        @cursor 1,80 )"},
    {"SecondQuestionMarkAbandons", "\x1b[??7h\x1b[1;79Habcd"sv, R"(
        @rows 1-1 cols 1-80
        |7h                                                                            ad|
        @cursor 1,80 )"},
    {"CarriageReturnInsideSequenceAbandons", "\x1b[5;5Habc\x1b[2\rJ"sv, R"(
        @rows 5-5 cols 1-9
        |    abcJ |
        @cursor 5,9 )"},
    {"EscapeInsideEscapeAbandons", "\x1b[5;5H\x1b\x1b[A"sv, R"(
        @rows 4-5 cols 5-7
        |   |
        |[A |
        @cursor 5,7 )"},
    {"UnknownFinalIsLost", "\x1b[5xY"sv, R"(
        @rows 1-1 cols 1-3
        |Y  |
        @cursor 1,2 )"},
    {"DeviceControlStringShowsAsText", "\x1bPq#1\x1b\\x"sv, R"(
        @rows 1-1 cols 1-5
        |q#1x |
        @cursor 1,5 )"},
    {"HashSequenceHasNoEffect", "abc\x1b#8"sv, R"(
        @rows 1-2 cols 1-4
        |abc |
        |    |
        @cursor 1,4 )"},

    // Ground-state bytes
    {"ControlsWithoutMeaningAreIgnored",
     "a\x00\x05\x11\x13\x18\x1a\x1c"
     "b"sv,
     R"(
        @rows 1-1 cols 1-4
        |ab  |
        @cursor 1,3 )"},
    {"DelAndHighBytesAreCharacters", "\x7f\x80\x9b\xff"sv, R"(
        @rows 1-1 cols 1-5
        |dcef |
        @glyphs d=7F c=80 e=9B f=FF
        @cursor 1,5 )"},
    {"LineFeedInNewLineModeReturns", "\x1b[20hab\ncd"sv, R"(
        @rows 1-2 cols 1-3
        |ab |
        |cd |
        @cursor 2,3 )"},
    {"VerticalTabAndFormFeedNeverReturn",
     "\x1b[20hab\x0b"
     "cd\x0c"
     "ef"sv,
     R"(
        @rows 1-3 cols 1-7
        |ab     |
        |  cd   |
        |    ef |
        @cursor 3,7 )"},

    // Character sets
    {"ShiftOutUsesG1AndShiftInG0", "\x1b(0q\x0eq\x0fq"sv, R"(
        @rows 1-1 cols 1-4
        |hqh |
        @glyphs h=C4
        @cursor 1,4 )"},
    {"G1DesignatedSpecialGraphics", "\x1b)0q\x0eq\x0fq"sv, R"(
        @rows 1-1 cols 1-4
        |qhq |
        @glyphs h=C4
        @cursor 1,4 )"},
    {"DesignationTakesAControlAsItsFinal", "ab\x1b(\rq"sv, R"(
        @rows 1-1 cols 1-4
        |abq |
        @cursor 1,4 )"},

    // Identification: one reply each, and the next byte is ground-state text
    {"DeviceAttributesRequest", "\x1b[cX"sv, R"(
        @rows 1-1 cols 1-2
        |X |
        @cursor 1,2 )",
     DeviceAttributes},
    {"DeviceAttributesRequestWithZero", "\x1b[0cX"sv, R"(
        @rows 1-1 cols 1-2
        |X |
        @cursor 1,2 )",
     DeviceAttributes},
    {"IdentifyTerminal", "\x1bZX"sv, R"(
        @rows 1-1 cols 1-2
        |X |
        @cursor 1,2 )",
     DeviceAttributes},
};

void PrintTo(const InterpreterCase& c, std::ostream* os)
{
    *os << c.Name;
}

class InterpreterTest : public ::testing::TestWithParam<InterpreterCase> {};

TEST_P(InterpreterTest, LeavesTheScreenAndReply)
{
    const InterpreterCase& c = GetParam();
    Headless m;
    m.HostSends(c.Input);
    m.RunUntilIdle();
    EXPECT_SCREEN(m, c.Picture) << "input: " << Visible(c.Input);
    EXPECT_EQ(Visible(m.Sent()), Visible(c.Sent)) << "input: " << Visible(c.Input);
}

INSTANTIATE_TEST_SUITE_P(Cases, InterpreterTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Bell, SoundsTheSpeakerAt880HzFor125ms)
{
    Headless m;
    m.HostSends("\x07");
    m.RunUntilIdle();
    const auto tones = m.Tones();
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_EQ(tones[0].FrequencyHz, 880);
    EXPECT_EQ(tones[0].EndMicros - tones[0].StartMicros, 125000u);
}

}  // namespace
