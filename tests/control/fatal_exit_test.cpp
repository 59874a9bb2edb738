// The fatal exit as the user sees it: the message on its own line at the prompt's cursor when
// the error comes before the screen was taken over, and on a cleared screen after it.
#include <gtest/gtest.h>

#include "headless/setup_image.h"
#include "tests/support/screen_picture.h"

namespace {

TEST(FatalExit, BeforeScreenInitLeavesTheVideoModeAndWritesAtTheCursor)
{
    HeadlessOptions options;
    options.ScreenAttribute = 0x1E;
    Headless m(WithSetupFile(SetupFileImage(SetupRecordFields{}).substr(0, 25), options));
    ASSERT_TRUE(m.Ended());
    EXPECT_EQ(m.ExitCode(), 1);
    EXPECT_EQ(m.Console(), "\r\nIO error reading setup file\r\n");
    EXPECT_SCREEN(m, R"(
        @rows 22-24 cols 1-30
        |                              |
        |IO error reading setup file   |
        |                              |
        @cursor 24,1
    )");
    EXPECT_EQ(m.AttrAt(0, 0), 0x1E);  // the prompt's screen was not cleared
}

TEST(FatalExit, AfterScreenInitSetsTheModeAgainAndShowsABlankLineThenTheMessage)
{
    Headless m(WithSetupFile(LineSettings(3, 2400)));
    ASSERT_TRUE(m.Ended());
    EXPECT_EQ(m.ExitCode(), 1);
    EXPECT_EQ(InspectDisplay().Mode, 3);
    EXPECT_SCREEN(m, R"(
        @rows 0-2 cols 1-30
        |                              |
        |could not open com port       |
        |                              |
        @cursor 2,1
    )");
}

}  // namespace
