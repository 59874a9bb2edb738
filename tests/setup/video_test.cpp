// The Video screen: the retrace wait (refused on a monochrome adapter), the colours, and the
// recolouring on leaving after a colour key only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/setup/setup_test_support.h"
#include "tests/support/screen_picture.h"

namespace {

TEST(VideoScreen, ColoursFromTheSetupFileAndTheStepFromWhiteToBlack)
{
    std::string file = WithBytes(DefaultSetupFile(), ForegroundAt, "\x0F\x0D");
    Headless m(WithSetupFile(file));
    PressKeys(m, {KeyF6});
    EXPECT_SCREEN(m, R"(
      @rows 7-9 cols 1-40
      |   F2)  Foreground Color = WHITE        |
      |                                        |
      |   F3)  Background Color = LIGHTMAGENTA |
    )");
    PressKeys(m, {KeyF2});
    EXPECT_SCREEN(m, R"( @rows 7-7 cols 1-40
                         |   F2)  Foreground Color = BLACK        | )");
}

// A colour above 15 (only a damaged setup file brings one) shows as its number, padded to the
// names' twelve characters, and steps on modulo 16.
TEST(VideoScreen, AColourPastTheNameTableShowsItsNumber)
{
    Headless m(WithSetupFile(WithBytes(DefaultSetupFile(), ForegroundAt, "\x17")));
    ASSERT_FALSE(m.Ended()) << m.Console();
    PressKeys(m, {KeyF6});
    EXPECT_SCREEN(m, R"( @rows 7-7 cols 1-40
                         |   F2)  Foreground Color = 23           | )");
    PressKeys(m, {KeyF2});
    EXPECT_SCREEN(m, R"( @rows 7-7 cols 1-40
                         |   F2)  Foreground Color = DARKGRAY     | )");
}

TEST(VideoScreen, OnAMonochromeAdapterF1KeepsTheWaitOffWithTheErrorTone)
{
    HeadlessOptions options;
    options.Adapter = AdapterKind::Mda;
    options.VideoMode = 7;
    Headless m(options);
    PressKeys(m, {KeyF6, KeyF1, KeyF1});
    EXPECT_SCREEN(m, R"( @rows 5-5 cols 1-40
                         |   F1)  Video Snow Retrace Wait = OFF   | )");
    const std::vector<Tone> tones = m.Tones();
    ASSERT_EQ(tones.size(), 2u);
    for (const Tone& tone : tones) {
        EXPECT_EQ(tone.FrequencyHz, ErrorToneHz);
        EXPECT_EQ(tone.EndMicros - tone.StartMicros, ErrorToneMicros);
    }
}

struct RecolourCase {
    const char* Name;
    std::vector<KeyCode> Keys;
    uint8_t StatusLine;
    uint8_t Terminal;
};

const RecolourCase RecolourCases[] = {
    {"F1 only", {KeyF1, KeyEsc}, 0x70, 0x07},
    {"background to blue", {KeyF3, KeyEsc}, 0x71, 0x17},
    {"foreground to dark grey", {KeyF2, KeyEsc}, 0x08, 0x08},
};

class VideoRecolour : public testing::TestWithParam<RecolourCase> {};
void PrintTo(const RecolourCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Colours reach the screen only after leaving, and only when a colour key was pressed: then
// every cell in the old colours takes the new pair and every reversed cell (the status line) its
// reverse.
TEST_P(VideoRecolour, TheScreenIsRecolouredOnLeavingOnlyAfterAColourKey)
{
    const RecolourCase& c = GetParam();
    Headless m;
    m.HostSends("text");
    m.RunUntilIdle();
    PressKeys(m, {KeyF6});
    EXPECT_EQ(m.AttrAt(0, 0), 0x70) << "the screen keeps its colours while it is shown";
    PressKeys(m, c.Keys);
    EXPECT_EQ(m.AttrAt(0, 0), c.StatusLine);
    EXPECT_EQ(m.AttrAt(0, 79), c.StatusLine);
    EXPECT_EQ(m.AttrAt(1, 0), c.Terminal);
    EXPECT_EQ(m.AttrAt(24, 79), c.Terminal);
    EXPECT_EQ(m.ScreenRowText(1).substr(0, 4), "text");
}

INSTANTIATE_TEST_SUITE_P(VideoScreen, VideoRecolour, testing::ValuesIn(RecolourCases),
                         NameFromDescription());

}  // namespace
