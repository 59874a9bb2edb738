// Every fatal error the program can meet, made to happen through the virtual PC's fault
// injection (a file operation or the heap that fails) or a damaged file: each must end the
// program with exit code 1 and its message on the console (which a real run prints on standard
// error), give the serial port back (the IRQ masked again and the previous vector restored),
// leave a setup file that a save could not complete as it was, and keep in the log every byte
// fed while logging was on, unless writing the log is what failed. "could not close com port"
// is not among them: closing the port cannot fail.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/base.h"
#include "files/files.h"
#include "headless/setup_image.h"
#include "keyboard/keyboard.h"
#include "platform/machine_testing.h"
#include "tests/support/screen_picture.h"

namespace {

constexpr uint8_t Com1Vector = 0x0C;
constexpr uint8_t Irq4Bit = 0x10;

// What the host sends while logging is on: almost three full log buffers.
std::string LoggedText()
{
    std::string text;
    for (int i = 0; text.size() < 3000; ++i)
        text += "line " + std::to_string(i) + " of the host\r\n";
    return text.substr(0, 3000);
}

SetupRecordFields LoggingRecord()
{
    SetupRecordFields r;
    r.Logging = 1;
    return r;
}

void PreviousHandler() {}

struct FaultCase {
    const char* Name;
    // The setup file at start-up (none when empty).
    std::string SetupFile;
    // Faults made before start-up.
    std::function<void()> BeforeStart;
    // What happens after start-up; returns the bytes fed to the terminal while logging was on.
    std::function<std::string(Headless&)> Run;
    std::string_view Message;
    enum { LogKept, LogLost, NoLog } Log = LogKept;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.Name;
}

void Keys(Headless& m, std::initializer_list<KeyCode> keys)
{
    for (KeyCode key : keys) m.Press(key);
    m.RunUntilIdle();
}

std::string SendLogged(Headless& m)
{
    const std::string text = LoggedText();
    m.HostSends(text);
    m.RunUntilIdle();
    return text;
}

// Logging switched on from the File screen, then the host's text.
std::string LogFromFileScreen(Headless& m)
{
    Keys(m, {KeyF9, KeyF2, KeyEsc});
    return SendLogged(m);
}

std::string Nothing(Headless&)
{
    return {};
}

const std::string LoggingFile = SetupFileImage(LoggingRecord());

const std::vector<FaultCase> FaultCases = {
    {"PortThreeAtStartUp",
     [] {
         SetupRecordFields r = LoggingRecord();
         r.ComPort = 3;
         return SetupFileImage(r);
     }(),
     [] {}, Nothing, FatalCouldNotOpenComPort},
    {"SpeedWithoutDivisorAtStartUp",
     [] {
         SetupRecordFields r = LoggingRecord();
         r.BaudRate = 2401;
         return SetupFileImage(r);
     }(),
     [] {}, Nothing, FatalCouldNotOpenComPort},
    {"HeapFailureForTheSaveBuffer", LoggingFile, [] { FailHeapAllocations(true); }, Nothing,
     FatalNoMemoryForSaveBuffer},
    {"SetupFileReadError", LoggingFile, [] { FailFileOperation(FileOperation::Read, 4); }, Nothing,
     FatalSetupFileRead, FaultCase::NoLog},
    {"SetupFileShortRead", LoggingFile, [] { FailFileOperation(FileOperation::Read, 19, IoOk, 0); },
     Nothing, FatalSetupFileRead, FaultCase::NoLog},
    {"SetupFileTooShort", LoggingFile.substr(0, 25), [] {}, Nothing, FatalSetupFileRead,
     FaultCase::NoLog},
    {"SetupFileCloseAfterReading", LoggingFile, [] { FailFileOperation(FileOperation::Close); },
     Nothing, FatalSetupFileReadClose, FaultCase::NoLog},
    {"SetupFileWriteError", LoggingFile, [] {},
     [](Headless& m) {
         const std::string logged = SendLogged(m);
         Keys(m, {KeyF9});
         FailFileOperation(FileOperation::Write, 3);
         Keys(m, {KeyF1});
         return logged;
     },
     FatalSetupFileWrite},
    {"SetupFileShortWrite", LoggingFile, [] {},
     [](Headless& m) {
         const std::string logged = SendLogged(m);
         Keys(m, {KeyF9});
         FailFileOperation(FileOperation::Write, 2, IoOk, 1);  // the speed: one byte of two
         Keys(m, {KeyF1});
         return logged;
     },
     FatalSetupFileWrite},
    {"SetupFileCloseAfterWriting", "", [] {},
     [](Headless& m) {
         const std::string logged = LogFromFileScreen(m);
         Keys(m, {KeyF9});
         FailFileOperation(FileOperation::Close);
         Keys(m, {KeyF1});
         return logged;
     },
     FatalSetupFileWriteClose},
    {"LogOpenAtStartUp", LoggingFile,
     [] {
         FailFileOperation(FileOperation::StreamOpenAppend);
         FailFileOperation(FileOperation::StreamCreate);
     },
     Nothing, FatalLogFileOpen, FaultCase::NoLog},
    {"LogWriteOfAFullBuffer", LoggingFile, [] {},
     [](Headless& m) {
         FailFileOperation(FileOperation::StreamWrite, 2);
         return SendLogged(m);
     },
     FatalLogFileWrite, FaultCase::LogLost},
    {"LogCloseOnTheFileScreen", LoggingFile, [] {},
     [](Headless& m) {
         m.HostSends("a few bytes");
         m.RunUntilIdle();
         Keys(m, {KeyF9});
         FailFileOperation(FileOperation::StreamWrite);
         Keys(m, {KeyF2});
         return std::string("a few bytes");
     },
     FatalLogFileClose, FaultCase::LogLost},
    // The bytes were written; closing the file is what failed.
    {"LogCloseAtTheEnd", LoggingFile, [] {},
     [](Headless& m) {
         m.HostSends("a few bytes");
         m.RunUntilIdle();
         FailFileOperation(FileOperation::StreamClose);
         Keys(m, {KeyF10});
         return std::string("a few bytes");
     },
     FatalLogFileClose, FaultCase::LogKept},
};

class FatalError : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FatalError, EndsWithItsMessageGivesThePortBackAndLosesNothing)
{
    const FaultCase& c = GetParam();
    HeadlessOptions options;
    options.Start = false;
    if (!c.SetupFile.empty()) options = WithSetupFile(c.SetupFile, options);
    Headless m(options);
    DosSetInterruptVector(Com1Vector, PreviousHandler);
    c.BeforeStart();
    m.Start();
    const std::string logged = m.Ended() ? std::string() : c.Run(m);
    if (!m.Ended()) m.RunUntilEnd();

    ASSERT_TRUE(m.Ended());
    EXPECT_EQ(m.ExitCode(), 1);
    EXPECT_NE(m.Console().find("\r\n" + std::string(c.Message) + "\r\n"), std::string::npos)
        << Visible(m.Console());
    EXPECT_TRUE(InspectPic().Mask & Irq4Bit) << "IRQ4 is masked again";
    EXPECT_EQ(DosGetInterruptVector(Com1Vector), PreviousHandler) << "the vector is given back";
    // A save that failed leaves the setup file as it was, and no temporary file.
    if (c.SetupFile.empty()) {
        EXPECT_FALSE(m.File(SetupFileName).has_value());
    } else {
        EXPECT_EQ(m.File(SetupFileName), c.SetupFile);
    }
    EXPECT_FALSE(m.File("MORDAK.$$$").has_value());
    const std::optional<std::string> log = m.File(LogFileName);
    switch (c.Log) {
        case FaultCase::LogKept:
            ASSERT_TRUE(log.has_value());
            EXPECT_EQ(log->size(), logged.size());
            EXPECT_TRUE(*log == logged) << "the log differs from what was fed";
            break;
        case FaultCase::LogLost:
            // What writing the log failed to write is lost; what reached the file is in order.
            ASSERT_TRUE(log.has_value());
            EXPECT_LT(log->size(), logged.size());
            EXPECT_TRUE(*log == logged.substr(0, log->size()));
            break;
        case FaultCase::NoLog: EXPECT_FALSE(log.has_value()); break;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FatalError, testing::ValuesIn(FaultCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
