// What each PC key sends to the host, as a user types it: every translation rule in order, the
// whole keypad in numeric and application mode under both cursor-key prefixes, the key click,
// the setup keys and the end key.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "keyboard/keyboard.h"
#include "tests/support/headless.h"
#include "tests/support/screen_picture.h"

namespace {

using namespace std::literals;

constexpr KeyCode Backspace = 0x0E08;
constexpr KeyCode CtrlH = 0x2308;
constexpr KeyCode CtrlBackspace = 0x0E7F;
constexpr KeyCode Up = 0x4800;
constexpr KeyCode Down = 0x5000;
constexpr KeyCode Right = 0x4D00;
constexpr KeyCode Left = 0x4B00;
constexpr KeyCode Keypad7 = 0x4737;
constexpr KeyCode KeypadPlus = 0x4E2B;

// On the Keyboard screen (F7): F1 switches the Backspace code, F2 the key click.
const std::vector<KeyCode> BackspaceCodeOn = {KeyF7, KeyF1, KeyEsc};

struct KeyCase {
    std::string Name;
    std::string HostFirst;  // received before the keys are pressed
    std::vector<KeyCode> Keys;
    std::string Sent;
};

std::vector<KeyCode> After(std::vector<KeyCode> first, KeyCode key)
{
    first.push_back(key);
    return first;
}

const KeyCase RuleCases[] = {
    {"BackspaceSendsDelByDefault", "", {Backspace}, "\x7f"s},
    {"BackspaceSendsBsWhenSetOnTheKeyboardScreen", "", After(BackspaceCodeOn, Backspace), "\b"s},
    {"CtrlHSendsBs", "", {CtrlH}, "\b"s},
    {"CtrlHSendsBsWhateverTheSetting", "", After(BackspaceCodeOn, CtrlH), "\b"s},
    {"CtrlBackspaceSendsDel", "", After(BackspaceCodeOn, CtrlBackspace), "\x7f"s},
    {"PfKeys", "", {KeyF1, KeyF2, KeyF3, KeyF4}, "\x1bP\x1bQ\x1bR\x1bS"s},
    {"PfKeysIgnoreKeypadAndCursorKeyModes", "\x1b=\x1b[?1h", {KeyF1, KeyF4}, "\x1bP\x1bS"s},
    {"CursorKeys", "", {Up, Down, Right, Left}, "\x1b[A\x1b[B\x1b[C\x1b[D"s},
    {"CursorKeysInCursorKeyApplicationMode",
     "\x1b[?1h",
     {Up, Down, Right, Left},
     "\x1bOA\x1bOB\x1bOC\x1bOD"s},
    {"CursorKeyModeResetAgain", "\x1b[?1h\x1b[?1l", {Up}, "\x1b[A"s},
    {"CursorKeyModeSurvivesAReset",
     "\x1b[?1h\x1b"
     "c",
     {Up},
     "\x1bOA"s},
    {"ApplicationKeypadSurvivesAReset",
     "\x1b=\x1b"
     "c",
     {Keypad7},
     "\x1b[w"s},
    {"NumericKeypadAgain", "\x1b=\x1b>", {Keypad7}, "7"s},
    {"KeypadEnterSendsCrAloneInNewLineMode", "\x1b[20h", {KeypadPlus}, "\r"s},
    {"ReturnSendsCrAloneInNewLineMode", "\x1b[20h", {0x1C0D}, "\r"s},
    {"CtrlReturnSendsLf", "", {0x1C0A}, "\n"s},
    {"EscTabAndLetters", "", {KeyEsc, 0x0F09, 0x1E61, 0x1E41, 0x0231}, "\x1b\taA1"s},
    {"EditingKeysSendNul",
     "",
     {0x4700, 0x4F00, 0x4900, 0x5100, 0x5200, 0x5300, 0x0F00},
     "\0\0\0\0\0\0\0"s},
    {"ModifiedFunctionKeysSendNul",
     "",
     {0x5400, 0x5E00, 0x6800, 0x5800, 0x5C00, 0x5D00, 0x8500},
     "\0\0\0\0\0\0\0"s},
    {"AltLettersAndCtrl2SendNul", "", {0x1E00, 0x1000, 0x0300}, "\0\0\0"s},
    {"AltKeypadCharacterSendsNothing", "", {0x00E9, 0x0041}, ""s},
    {"SetupKeysSendNothing",
     "",
     {KeyF5, KeyEsc, KeyF6, KeyEsc, KeyF7, KeyEsc, KeyF8, KeyEsc, KeyF9, KeyEsc},
     ""s},
};

// The PC keypad with NumLock on as the VT100 auxiliary keypad.
struct KeypadRow {
    const char* Name;
    KeyCode Key;
    char Numeric;
    char Application;
};
const KeypadRow KeypadRows[] = {
    {"7", 0x4737, '7', 'w'},      {"8", 0x4838, '8', 'x'},     {"9", 0x4939, '9', 'y'},
    {"Star", 0x372A, '-', 'm'},   {"4", 0x4B34, '4', 't'},     {"5", 0x4C35, '5', 'u'},
    {"6", 0x4D36, '6', 'v'},      {"Minus", 0x4A2D, ',', 'l'}, {"1", 0x4F31, '1', 'q'},
    {"2", 0x5032, '2', 'r'},      {"3", 0x5133, '3', 's'},     {"0", 0x5230, '0', 'p'},
    {"Period", 0x532E, '.', 'n'}, {"Plus", 0x4E2B, '\r', 'M'},
};

struct KeypadMode {
    const char* Name;
    const char* HostFirst;
    const char* Prefix;  // nullptr: numeric mode
};
const KeypadMode KeypadModes[] = {
    {"Numeric", "", nullptr},
    {"Application", "\x1b=", "\x1b["},
    {"ApplicationCursorKeyMode", "\x1b=\x1b[?1h", "\x1bO"},
};

std::vector<KeyCase> KeypadCases()
{
    std::vector<KeyCase> cases;
    for (const KeypadMode& mode : KeypadModes) {
        for (const KeypadRow& row : KeypadRows) {
            const std::string sent = mode.Prefix == nullptr
                                         ? std::string(1, row.Numeric)
                                         : mode.Prefix + std::string(1, row.Application);
            cases.push_back(
                {std::string("Keypad") + row.Name + mode.Name, mode.HostFirst, {row.Key}, sent});
        }
    }
    return cases;
}

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.Name;
}

class KeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTest, SendsItsBytes)
{
    const KeyCase& c = GetParam();
    Headless m;
    m.HostSends(c.HostFirst);
    m.RunUntilIdle();
    for (KeyCode key : c.Keys) m.Press(key);
    m.RunUntilIdle();
    EXPECT_EQ(Visible(m.Sent()), Visible(c.Sent));
    EXPECT_FALSE(m.Ended());
}

const auto CaseName = [](const auto& info) { return info.param.Name; };
INSTANTIATE_TEST_SUITE_P(Rules, KeyTest, ::testing::ValuesIn(RuleCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Keypad, KeyTest, ::testing::ValuesIn(KeypadCases()), CaseName);

TEST(Keys, F10SendsNothingAndEndsTheProgram)
{
    Headless m;
    m.Press(KeyF10);
    m.RunUntilEnd();
    EXPECT_EQ(m.ExitCode(), 0);
    EXPECT_EQ(Visible(m.Sent()), "");
}

TEST(Keys, WithKeyClickOnEveryKeyReadClicks)
{
    Headless m;
    m.Press(KeyF7);
    m.Press(KeyF2);  // read before the click is on: silent
    m.Press(KeyEsc);
    m.Press(0x1E61);
    m.Press(KeyF5);
    m.Press(KeyEsc);
    m.RunUntilIdle();
    const auto tones = m.Tones();
    ASSERT_EQ(tones.size(), 4u);  // Esc, a, F5 and the Esc inside the Communications screen
    for (const Tone& tone : tones) {
        EXPECT_EQ(tone.FrequencyHz, 250);
        EXPECT_EQ(tone.EndMicros - tone.StartMicros, 5000u);
    }
    EXPECT_EQ(Visible(m.Sent()), "a");
}

}  // namespace
