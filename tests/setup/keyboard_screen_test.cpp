// The Keyboard screen: the Backspace code, the key click and the keypad mode, each in force
// from the key press on.
#include <gtest/gtest.h>

#include "tests/setup/setup_test_support.h"
#include "tests/support/screen_picture.h"

namespace {

TEST(KeyboardScreen, TheBackspaceCodeIsSentAsChosen)
{
    Headless m;
    PressKeys(m, {KeyBackspace});
    EXPECT_EQ(m.Sent(), "\x7F");
    PressKeys(m, {KeyF7, KeyF1, KeyEsc, KeyBackspace});
    EXPECT_EQ(m.Sent(), "\x7F\x08");
}

// The host's ESC = shows on entry, and F3 switches the keypad back to numeric.
TEST(KeyboardScreen, TheKeypadModeTheHostSetIsShownAndCanBeSwitchedBack)
{
    Headless m;
    m.HostSends("\x1b=");
    m.RunUntilIdle();
    PressKeys(m, {KeyF7});
    EXPECT_SCREEN(m, R"( @rows 9-9 cols 1-40
                         |   F3)  Key Pad is set to APPLICATION   | )");
    PressKeys(m, {KeyF3});
    EXPECT_SCREEN(m, R"( @rows 9-9 cols 1-40
                         |   F3)  Key Pad is set to NUMERIC       | )");
}

}  // namespace
