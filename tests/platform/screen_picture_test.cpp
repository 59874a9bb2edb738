// The screen notation's matcher and Visible(), on a machine whose screen the test writes itself.
#include "tests/support/screen_picture.h"

namespace {
class ScreenPicture : public ::testing::Test {
protected:
    ScreenPicture() : Machine(Options()) {}
    static HeadlessOptions Options()
    {
        HeadlessOptions options;
        options.Start = false;  // no program: the test draws the screen
        return options;
    }
    // Writes text at a 0-based screen cell in one attribute.
    void Draw(int row, int column, std::string_view text, uint8_t attribute = 0x07)
    {
        for (char c : text) {
            PokeWord(0xB800, static_cast<uint16_t>((row * 80 + column++) * 2),
                     static_cast<uint16_t>(attribute << 8 | static_cast<uint8_t>(c)));
        }
    }
    Headless Machine;
};

TEST_F(ScreenPicture, MatchesRowsGlyphsAttributesAndTheCursor)
{
    Draw(1, 0, "Hi \xC4\xC4", 0x07);
    Draw(2, 0, "Lo", 0x70);
    BiosSetCursorPosition(2, 2);
    EXPECT_SCREEN(Machine, R"(
        @glyphs q=C4
        @rows 1-2 cols 1-5
        |Hi qq|
        |Lo   |
        @attrs a=07 r=70
        |aaaaa|
        |rraaa|
        @cursor 2,3
    )");
    EXPECT_SCREEN(Machine, "@rows 2 cols 2-3\n|o |");  // one row, and leading blanks ignored
}

TEST_F(ScreenPicture, AMismatchShowsBothPicturesWithTheColumnsThatDiffer)
{
    Draw(1, 0, "Hello");
    ::testing::AssertionResult result = ScreenMatches(Machine, R"(
        @rows 1-1 cols 1-5
        |Help!|
        @cursor 1,1
    )");
    ASSERT_FALSE(result);
    EXPECT_EQ(std::string(result.message()),
              "the screen differs from the picture\n"
              "expected:\n"
              "    @rows 1-1 cols 1-5\n"
              "    |Help!|\n"
              "    @cursor 1,1\n"
              "actual:\n"
              "    @rows 1-1 cols 1-5\n"
              "    |Hello|\n"
              "        ^^\n"
              "    @cursor 24,1\n"
              "     ^ the cursor differs\n");
}

TEST_F(ScreenPicture, ABadPictureSaysWhatIsWrong)
{
    const std::pair<const char*, const char*> cases[] = {
        {"|abc|", "a row before any @rows"},
        {"@rows 1-2 cols 1-3\n|abc|", "needs 2 rows"},
        {"@rows 1-1 cols 1-3\n|ab|", "is not 3 columns wide"},
        {"@rows 1-1 cols 1-3\n|abc|\n@attrs a=07\n|aab|", "'b' is not in the @attrs legend"},
        {"@rows 1-1 cols 1-3\n|abc", "without its closing fence"},
        {"@row 1", "unknown line"},
    };
    for (const auto& [picture, problem] : cases) {
        ::testing::AssertionResult result = ScreenMatches(Machine, picture);
        EXPECT_FALSE(result);
        EXPECT_NE(std::string(result.message()).find(problem), std::string::npos)
            << result.message();
    }
}

TEST(Visible, NamesControlsAndShowsOtherBytesInHex)
{
    EXPECT_EQ(Visible("a\x1b[K\r\n"), "a<ESC>[K<CR><LF>");
    EXPECT_EQ(Visible(std::string("\x00\x9b\x13\x11\x7f", 5)), "<00><9B><XOFF><XON><DEL>");
}
}  // namespace
