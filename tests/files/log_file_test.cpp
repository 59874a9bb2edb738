// The log file as a user sees it on disk: logging switched on the File screen (F9, F2) or by a
// setup file, every received byte appended unchanged, the disk written a full 1024-byte buffer
// at a time and at the end, and what a failure does; a symbolic link in the log's place is
// refused, never written through.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "keyboard/keyboard.h"
#include "platform/machine.h"
#include "platform/machine_testing.h"
#include "tests/setup/setup_test_support.h"
#include "tests/support/headless.h"

namespace {

using namespace std::literals;

constexpr char LogName[] = "MORDAK.LOG";
constexpr size_t LogBufferBytes = 1024;

HeadlessOptions WithLogFile(const std::string& contents)
{
    HeadlessOptions options;
    options.Files[LogName] = contents;
    return options;
}

// F9 opens the File screen, F2 switches logging, Esc leaves.
void SwitchLogging(Headless& m)
{
    m.Press(KeyF9);
    m.Press(KeyF2);
    m.Press(KeyEsc);
    m.RunUntilIdle();
}

void Receive(Headless& m, std::string_view bytes)
{
    m.HostSends(bytes);
    m.RunUntilIdle();
}

void End(Headless& m)
{
    m.Press(KeyF10);
    m.RunUntilEnd();
}

TEST(LogFile, IsCreatedWhenMissing)
{
    Headless m;
    SwitchLogging(m);
    Receive(m, "abc");
    EXPECT_EQ(m.File(LogName), "");  // created, and nothing written below a full buffer
    End(m);
    EXPECT_EQ(m.File(LogName), "abc");
    EXPECT_EQ(m.ExitCode(), 0);
}

TEST(LogFile, AppendsToWhatIsThere)
{
    Headless m(WithLogFile("old\r\n"));
    SwitchLogging(m);
    Receive(m, "abc");
    EXPECT_EQ(m.File(LogName), "old\r\n");
    End(m);
    EXPECT_EQ(m.File(LogName), "old\r\nabc");
}

TEST(LogFile, IsWrittenWhenTheBufferIsFull)
{
    Headless m;
    SwitchLogging(m);
    const std::string full(LogBufferBytes, 'x');
    Receive(m, std::string_view(full).substr(1));
    EXPECT_EQ(m.File(LogName), "");
    Receive(m, "x");
    EXPECT_EQ(m.File(LogName), full);
    Receive(m, "y");
    EXPECT_EQ(m.File(LogName), full);
    End(m);
    EXPECT_EQ(m.File(LogName), full + "y");
}

TEST(LogFile, HoldsTheBytesUnchanged)
{
    Headless m;
    SwitchLogging(m);
    const auto bytes = "\x00\x1b[1mA\r\n\n\x80\xff\x7f\x1b[2;3Hz\x1b"sv;
    Receive(m, bytes);
    End(m);
    EXPECT_EQ(m.File(LogName), bytes);
}

// A byte counts by the moment it is fed: the bytes that arrive while the File screen is shown
// are fed, and logged, after it is left.
TEST(LogFile, HoldsOnlyWhatWasFedWhileLoggingWasOn)
{
    Headless m;
    SwitchLogging(m);
    Receive(m, "on1 ");
    SwitchLogging(m);  // off: the file is closed
    EXPECT_EQ(m.File(LogName), "on1 ");
    Receive(m, "off ");
    m.Press(KeyF9);
    m.RunUntilIdle();
    m.HostSends("waited ");
    m.RunUntilIdle();
    m.Press(KeyF2);  // on again: appends
    m.Press(KeyEsc);
    m.RunUntilIdle();
    Receive(m, "on2");
    End(m);
    EXPECT_EQ(m.File(LogName), "on1 waited on2");
}

TEST(LogFile, SetupFileWithLoggingLogsFromTheFirstByte)
{
    Headless m(WithSetupFile(WithBytes(DefaultSetupFile(), LoggingAt, "\x01")));
    Receive(m,
            "ab\x1b"
            "cde");  // a reset with the setup file loaded keeps logging on
    End(m);
    EXPECT_EQ(m.File(LogName),
              "ab\x1b"
              "cde");
}

TEST(LogFile, ResetWithoutSetupFileStopsLoggingButKeepsTheFile)
{
    Headless m;
    SwitchLogging(m);
    Receive(m,
            "ab\x1b"
            "cde");  // the reset turns Logging off before its own byte is logged
    End(m);
    EXPECT_EQ(m.File(LogName), "ab\x1b");
}

// A fatal error from elsewhere still writes out every byte that was handed to the log.
TEST(LogFile, FatalErrorWritesWhatIsBuffered)
{
    Headless m;
    SwitchLogging(m);
    Receive(m, "abc");
    FailFileOperation(FileOperation::Write);
    m.Press(KeyF9);
    m.Press(KeyF1);  // the save fails
    m.RunUntilEnd();
    EXPECT_EQ(m.ExitCode(), 1);
    EXPECT_NE(m.Console().find("IO error writing setup file"), std::string::npos);
    EXPECT_EQ(m.File(LogName), "abc");
}

TEST(LogFile, FailedWriteIsFatal)
{
    Headless m;
    SwitchLogging(m);
    FailFileOperation(FileOperation::StreamWrite);
    m.HostSends(std::string(LogBufferBytes, 'x'));
    m.RunUntilEnd();
    EXPECT_EQ(m.ExitCode(), 1);
    EXPECT_NE(m.Console().find("IO error writing to log file"), std::string::npos);
    EXPECT_EQ(m.File(LogName), "");
}

TEST(LogFile, FailedCloseIsFatal)
{
    Headless m;
    SwitchLogging(m);
    Receive(m, "abc");
    FailFileOperation(FileOperation::StreamClose);
    End(m);
    EXPECT_EQ(m.ExitCode(), 1);
    EXPECT_NE(m.Console().find("IO error closing log file"), std::string::npos);
}

// A symbolic link named MORDAK.LOG, to a file or to where none is yet: switching logging on is
// refused with the log's fatal message, and what the link names is neither changed nor made.
TEST(LogFile, ALinkInItsPlaceIsRefused)
{
    namespace fs = std::filesystem;
    for (const bool toAFile : {true, false}) {
        SCOPED_TRACE(toAFile ? "a link to a file" : "a link to no file");
        Headless m;
        const fs::path directory = m.Directory();
        if (toAFile) m.WriteFile("victim", "not a log");
        fs::create_symlink(directory / "victim", directory / LogName);
        m.Press(KeyF9);
        m.Press(KeyF2);
        m.RunUntilIdle();
        EXPECT_NE(m.ScreenRowText(7).find("is OFF FAILED"), std::string::npos);
        m.Press(KeyEsc);
        m.HostSends("not logged");
        m.RunUntilIdle();
        m.Press(KeyF10);
        m.RunUntilEnd();
        EXPECT_EQ(m.ExitCode(), 0);
        EXPECT_EQ(m.File("victim"),
                  toAFile ? std::optional<std::string>("not a log") : std::nullopt);
    }
}

}  // namespace
