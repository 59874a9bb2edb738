// The advice after each of the program's fatal messages: every message that a file explains
// names the file and what to do; a real run says it after the message once the terminal is
// given back.
#include "host/fatal_advice.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/base.h"
#include "headless/setup_image.h"
#include "tests/support/real_run.h"

namespace {

using reliability::RealRun;
using reliability::WriteWholeFile;

TEST(FatalAdvice, EveryFatalMessageOfAFileNamesItAndWhatToDo)
{
    RealRun scratch;  // only its directory
    const std::string setup = (scratch.Directory() / "MORDAK.SET").string();
    const std::string log = (scratch.Directory() / "MORDAK.LOG").string();
    const std::string at = " in " + scratch.Directory().string();
    WriteWholeFile(setup, SetupFileImage(SetupRecordFields{}));
    const struct {
        std::string_view Message;
        std::string Advice;
    } cases[] = {
        {FatalSetupFileRead,
         "MORDAK.SET" + at + " cannot be read: delete it to start with the defaults"},
        {FatalSetupFileReadClose, "MORDAK.SET" + at + " could not be closed after reading it"},
        {FatalCouldNotOpenComPort,
         "MORDAK.SET" + at + " holds a line speed the terminal does not have"},
        {FatalCouldNotCloseComPort, "MORDAK.SET" + at + " holds a line speed"},
        {FatalSetupFileWrite, "the settings could not be saved in MORDAK.SET" + at},
        {FatalSetupFileWriteClose, "the settings could not be saved in MORDAK.SET" + at},
        {FatalLogFileOpen, "MORDAK.LOG" + at + " cannot be opened for appending, and MORDAK.SET" +
                               at + " switches logging on"},
        {FatalLogFileWrite, "MORDAK.LOG" + at + " could not be written"},
        {FatalLogFileClose, "MORDAK.LOG" + at + " could not be written"},
        {FatalNoMemoryForSaveBuffer, ""},
    };
    for (const auto& c : cases) {
        const std::string advice =
            FatalAdvice("\r\n" + std::string(c.Message) + "\r\n", setup, log);
        EXPECT_EQ(advice.substr(0, c.Advice.size()), c.Advice) << c.Message;
        EXPECT_EQ(advice.empty(), c.Advice.empty()) << c.Message;
    }
    // Without a setup file of the user's, nothing names one.
    EXPECT_EQ(FatalAdvice(FatalCouldNotOpenComPort, "", log), "");
}

TEST(FatalAdvice, ARealRunSaysItAfterTheMessage)
{
    if (!RealRun::Available()) GTEST_SKIP() << "no mordak binary beside the tests";
    RealRun run;
    WriteWholeFile(run.Directory() / "MORDAK.SET",
                   SetupFileImage(SetupRecordFields{}).substr(0, 25));
    ASSERT_TRUE(run.Start({"--com1", "exec:cat"}));
    EXPECT_EQ(run.WaitForExit(), 1);
    EXPECT_EQ(run.Errors(), "IO error reading setup file\nmordak: MORDAK.SET in " +
                                run.Directory().string() +
                                " is damaged (25 bytes): delete it to start with the defaults\n");
    EXPECT_EQ(run.TerminalNow(), run.TerminalBefore());
}

}  // namespace
