// The ways out: a terminating signal runs the exit chain and ends with 128 + its number, the
// console text reaching standard error; memory that runs out ends through the exit chain too; a
// second MORDAK on a device that one already holds is refused before it starts, with exit code 2.
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <new>
#include <string>

#include "host/command_line.h"
#include "host/event_pump.h"
#include "host/lines/com_lines.h"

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

std::string MordakBinary()
{
    char self[PATH_MAX] = {};
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "";
    return (std::filesystem::path(std::string(self, static_cast<size_t>(length))).parent_path() /
            "mordak")
        .string();
}

TEST(Leaving, SecondMordakOnTheSameDeviceIsRefusedWithExitCode2)
{
    std::string mordak = MordakBinary();
    if (!std::filesystem::exists(mordak)) GTEST_SKIP() << "no mordak binary beside the tests";
    int deviceMaster = -1, deviceSlave = -1;
    char devicePath[256] = {};
    ASSERT_EQ(openpty(&deviceMaster, &deviceSlave, devicePath, nullptr, nullptr), 0);
    DeviceOpenResult result = DeviceOpenResult::Failed;
    int held = OpenDeviceExclusive(devicePath, result);  // the first MORDAK
    ASSERT_GE(held, 0);
    // The second runs on a terminal of its own, as a user would start it.
    int terminal = -1;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(mordak.c_str(), "mordak", "--com1", devicePath, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string output;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd wait{terminal, POLLIN, 0};
        if (poll(&wait, 1, 100) != 1) continue;
        char buffer[512];
        ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(output.find(std::string("--com1 ") + devicePath + ": device busy"), std::string::npos)
        << output;
    close(terminal);
    close(held);
    close(deviceSlave);
    close(deviceMaster);
}

}  // namespace
