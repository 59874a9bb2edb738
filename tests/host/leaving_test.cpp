// The ways out: a terminating signal runs the exit chain and ends with 128 + its number, the
// console text reaching standard error; memory that runs out ends through the exit chain too; a
// second MORDAK on a device that one already holds is refused before it starts, with exit code 2.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <new>
#include <string>

#include "host/command_line.h"
#include "host/event_pump.h"
#include "host/lines/com_lines.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/real_run.h"

namespace {

ExitStep StepBelow = nullptr;

void MarkingExitStep()
{
    const char text[] = "\r\nthe exit chain ran\r\n";
    ConsoleWrite(text, sizeof text - 1);
    StepBelow();
}

// The program's main loop as far as the machine sees it: keyboard status calls, and idle.
[[noreturn]] void RunMainLoop()
{
    for (;;) {
        uint16_t key = 0;
        BiosKeyStatus(key);
    }
}

void StartWithSignalHandlers()
{
    MachineOptions options;
    std::string message;
    ParseLine("none", options.Lines[0], message);
    OpenLines(options, message);
    InstallSignalHandlers();
    PowerOn(MachineConfigFor(options), HostHooks());
    StepBelow = RegisterExitStep(MarkingExitStep);
}

TEST(LeavingDeathTest, SigtermRunsTheExitChainAndEndsWith143)
{
    EXPECT_EXIT(
        {
            StartWithSignalHandlers();
            raise(SIGTERM);
            RunMainLoop();
        },
        testing::ExitedWithCode(128 + SIGTERM), "^the exit chain ran\n$");
}

TEST(LeavingDeathTest, SighupEndsWith129AlsoWhileIdle)
{
    EXPECT_EXIT(
        {
            StartWithSignalHandlers();
            raise(SIGHUP);
            ReleaseTimeSlice();  // idle: the pump blocks, sees the signal and ends the program
            std::_Exit(0);
        },
        testing::ExitedWithCode(128 + SIGHUP), "the exit chain ran");
}

// Under the address sanitizer an allocation it cannot supply is its own error, so there the
// handler the failed allocation would call is called directly.
[[noreturn]] void AllocationFails()
{
#if defined(__SANITIZE_ADDRESS__)
    std::get_new_handler()();
#else
    static_cast<void>(::operator new (size_t{1} << 62));
#endif
    std::_Exit(0);
}

TEST(LeavingDeathTest, MemoryThatRunsOutEndsThroughTheExitChainWithTheHeapError)
{
    EXPECT_EXIT(
        {
            StartWithSignalHandlers();
            InstallOutOfMemoryExit();
            AllocationFails();
        },
        testing::ExitedWithCode(8), "^Run-time error: out of heap memory\n\nthe exit chain ran\n$");
}

TEST(Leaving, SecondMordakOnTheSameDeviceIsRefusedWithExitCode2)
{
    if (!reliability::RealRun::Available()) GTEST_SKIP() << "no mordak binary beside the tests";
    PseudoTerminal device;  // its slave side stands for the serial device
    ASSERT_TRUE(device.Open());
    DeviceOpenResult result = DeviceOpenResult::Failed;
    int held = OpenDeviceExclusive(device.SlavePath, result);  // the first MORDAK
    ASSERT_GE(held, 0);
    // The second runs on a terminal of its own, as a user would start it.
    reliability::RealRun second;
    ASSERT_TRUE(second.Start({"--com1", device.SlavePath}));
    EXPECT_EQ(second.WaitForExit(20), 2);
    EXPECT_NE(second.Errors().find("--com1 " + device.SlavePath + ": device busy"),
              std::string::npos)
        << second.Errors();
    close(held);
}

}  // namespace
