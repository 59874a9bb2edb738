// The File screen: saving the settings with its status, and switching the log.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/machine_testing.h"
#include "tests/setup/setup_test_support.h"
#include "tests/support/screen_picture.h"

namespace {

TEST(FileScreen, F1SavesAndMarksTheLineDoneUntilTheScreenIsLeft)
{
    Headless m;
    PressKeys(m, {KeyF9, KeyF1});
    EXPECT_SCREEN(m, R"(
      @rows 5-7 cols 1-60
      |   F1)  Save Setup to MORDAK.SET *DONE*                     |
      |                                                            |
      |   F2)  Logging of incoming characters is OFF               |
    )");
    EXPECT_EQ(m.File("MORDAK.SET"), DefaultSetupFile());
    m.WriteFile("MORDAK.SET", "");
    PressKeys(m, {KeyF1});
    EXPECT_EQ(m.File("MORDAK.SET"), DefaultSetupFile()) << "the second F1 writes the file again";
    EXPECT_SCREEN(m, R"( @rows 5-5 cols 1-40
                         |   F1)  Save Setup to MORDAK.SET *DONE* | )");
    PressKeys(m, {KeyEsc, KeyF9});
    EXPECT_SCREEN(m, R"( @rows 5-5 cols 1-40
                         |   F1)  Save Setup to MORDAK.SET        | )");
    EXPECT_TRUE(m.Tones().empty());
}

// A save that could not be made is not reported as done: the status says FAILED, with the
// error tone, and the read-only file stays as it was.
TEST(FileScreen, ASaveThatCannotBeMadeShowsFailedWithTheErrorTone)
{
    const std::string kept = WithBytes(DefaultSetupFile(), BaudRateAt, std::string("\x80\x25", 2));
    HeadlessOptions options = WithSetupFile(kept);
    options.ReadOnlyFiles = {"MORDAK.SET"};
    Headless m(options);
    PressKeys(m, {KeyF9, KeyF1});
    EXPECT_SCREEN(m, R"( @rows 5-5 cols 1-40
                         |   F1)  Save Setup to MORDAK.SET FAILED | )");
    ASSERT_EQ(m.Tones().size(), 1u);
    EXPECT_EQ(m.Tones()[0].FrequencyHz, ErrorToneHz);
    EXPECT_EQ(m.Tones()[0].EndMicros - m.Tones()[0].StartMicros, ErrorToneMicros);
    EXPECT_EQ(m.File("MORDAK.SET"), kept);
    EXPECT_FALSE(m.File("MORDAK.$$$").has_value());
}

TEST(FileScreen, F2SwitchesTheLogAndItsLine)
{
    Headless m;
    m.WriteFile("MORDAK.LOG", "earlier run|");
    PressKeys(m, {KeyF9, KeyF2});
    EXPECT_SCREEN(m, R"(
      @rows 7-7 cols 1-60
      |   F2)  Logging incoming characters to MORDAK.LOG           |
    )");
    PressKeys(m, {KeyF2});
    EXPECT_SCREEN(m, R"(
      @rows 7-7 cols 1-60
      |   F2)  Logging of incoming characters is OFF               |
    )");
    EXPECT_EQ(m.File("MORDAK.LOG"), "earlier run|") << "opened for appending, nothing written";

    PressKeys(m, {KeyF2, KeyEsc});
    m.HostSends("logged\r\n");
    m.RunUntilIdle();
    m.Press(KeyF10);
    m.RunUntilEnd();
    EXPECT_EQ(m.File("MORDAK.LOG"), "earlier run|logged\r\n");
}

// A log that cannot be opened is said so as a failed save is, and the session goes on with
// logging off; a later F2 that can open it logs.
TEST(FileScreen, ALogThatCannotBeOpenedShowsFailedWithTheErrorToneAndTheSessionGoesOn)
{
    Headless m;
    FailFileOperation(FileOperation::StreamOpenAppend);
    FailFileOperation(FileOperation::StreamCreate);
    PressKeys(m, {KeyF9, KeyF2});
    EXPECT_SCREEN(m, R"(
      @rows 7-7 cols 1-60
      |   F2)  Logging of incoming characters is OFF FAILED        |
    )");
    ASSERT_EQ(m.Tones().size(), 1u);
    EXPECT_EQ(m.Tones()[0].FrequencyHz, ErrorToneHz);
    PressKeys(m, {KeyF1});
    EXPECT_EQ(m.File("MORDAK.SET"), DefaultSetupFile()) << "logging stays off";

    PressKeys(m, {KeyEsc});
    m.HostSends("unlogged|");
    m.RunUntilIdle();
    EXPECT_SCREEN(m, "@rows 1 cols 1-9\n|unlogged||");
    PressKeys(m, {KeyF9, KeyF2, KeyEsc});
    m.HostSends("logged");
    m.RunUntilIdle();
    m.Press(KeyF10);
    m.RunUntilEnd();
    EXPECT_EQ(m.ExitCode(), 0);
    EXPECT_EQ(m.File("MORDAK.LOG"), "logged");
}

TEST(FileScreen, TheLoggingSwitchIsSavedWithTheOtherSettings)
{
    Headless m;
    PressKeys(m, {KeyF9, KeyF2, KeyF1});
    EXPECT_EQ(m.File("MORDAK.SET"), WithBytes(DefaultSetupFile(), LoggingAt, "\x01"));
}

}  // namespace
