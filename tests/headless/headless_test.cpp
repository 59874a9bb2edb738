// The headless machine itself: its keyboard script, its scratch directory, its run controls and
// its scripted host's flow control (the last two with the program running on it), and the
// watchdog that only the tests' main switches on.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/pc_hardware.h"
#include "tests/support/screen_picture.h"

namespace {

TEST(HeadlessMachine, TypeGivesUsLayoutKeyCodes)
{
    HeadlessOptions options;
    options.Start = false;
    Headless m(options);
    m.Type("aA1!\r\x1b\b\t ~\\|z?\x01");
    const uint16_t expected[] = {0x1E61, 0x1E41, 0x0231, 0x0221, 0x1C0D, 0x011B, 0x0E08, 0x0F09,
                                 0x3920, 0x297E, 0x2B5C, 0x2B7C, 0x2C7A, 0x353F, 0x1E01};
    for (uint16_t code : expected) EXPECT_EQ(BiosReadKey(), code);
    EXPECT_THROW(m.Type("\x80"), std::invalid_argument);
}

TEST(HeadlessMachine, FilesAreInAScratchDirectoryRemovedAfterwards)
{
    std::string directory;
    {
        HeadlessOptions options;
        options.Start = false;
        options.Files = {{"A.TXT", "alpha"}, {"B.TXT", "beta"}};
        options.ReadOnlyFiles = {"B.TXT"};
        Headless m(options);
        directory = m.Directory();
        EXPECT_EQ(m.File("A.TXT"), "alpha");
        EXPECT_EQ(m.File("MISSING"), std::nullopt);
        struct stat info {};
        ASSERT_EQ(stat((directory + "/B.TXT").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0444u);
        FileHandle handle = -1;
        EXPECT_EQ(FileOpenExisting("B.TXT", handle), IoAccessDenied);
        m.SetReadOnly("B.TXT", false);
        EXPECT_EQ(FileOpenExisting("B.TXT", handle), IoOk);
        m.WriteFile("C.TXT", "gamma");
        EXPECT_EQ(m.File("C.TXT"), "gamma");
    }
    EXPECT_FALSE(std::filesystem::exists(directory));
}

TEST(HeadlessMachine, RunForMovesMachineTimeWhileTheProgramIdles)
{
    Headless m;
    EXPECT_FALSE(m.Ended());
    uint64_t before = MachineMicros();
    m.RunFor(250);
    EXPECT_EQ(MachineMicros(), before + 250000);
}

TEST(HeadlessMachine, RunUntilEndFailsWhenTheProgramGoesIdleInstead)
{
    Headless m;
    EXPECT_THROW(m.RunUntilEnd(), std::runtime_error);
    m.Press(KeyF10);
    m.RunUntilEnd();
    EXPECT_TRUE(m.Ended());
    EXPECT_EQ(m.ExitCode(), 0);
    m.RunUntilIdle();  // nothing left to run
}

void Explode()
{
    throw std::runtime_error("exploded");
}

TEST(HeadlessMachine, WhatTheProgramsThreadThrowsIsRethrownToTheTest)
{
    HeadlessOptions options;
    options.Com2Present = true;
    Headless m(options);
    // COM2, which the program does not use, raises IRQ3 into a routine that throws, on the
    // program's thread at its next keyboard status call.
    DosSetInterruptVector(0x0B, Explode);
    PortOut(0x2F9, 0x01);
    PortOut(0x2FC, 0x08);
    PortOut(0x21, PortIn(0x21) & ~0x08);
    m.HostSends("!", 2);
    EXPECT_THROW(m.RunUntilIdle(), std::runtime_error);
    EXPECT_FALSE(m.Ended());
}

TEST(HeadlessMachine, AHostThatObeysFlowControlStopsAtXoffAndGoesOnAtXon)
{
    HeadlessOptions options;
    options.Paced = true;
    options.HostObeysFlowControl = true;
    Headless m(options);
    m.Press(KeyF5);  // a setup screen: nothing is taken from the ring
    m.RunUntilIdle();
    m.HostSends(std::string(2000, 'x'));
    m.RunUntilIdle();
    EXPECT_EQ(Visible(m.Sent()), "<XOFF>");
    EXPECT_EQ(LineQueued(1), 0u);  // the host holds the rest itself
    m.Press(KeyEsc);
    m.RunUntilIdle();
    EXPECT_EQ(Visible(m.Sent()), "<XOFF><XON>");
}
// A host that keeps the program waiting for its next piece for four seconds: the tests' watchdog
// (here one second) ends the process, while the tools, which keep no watchdog, wait for it (a
// pipe that pauses longer than any watchdog must not end a replay).
TEST(HeadlessMachineDeathTest, OnlyATestsWatchdogEndsAProgramKeptWaitingByItsHost)
{
    const auto slowHost = [](Headless& m) {
        int pieces = 0;
        m.HostStreams([&](uint8_t* to, size_t) -> size_t {
            if (++pieces > 2) return 0;
            if (pieces == 2) std::this_thread::sleep_for(std::chrono::seconds(4));
            to[0] = pieces == 1 ? 'A' : 'B';
            return 1;
        });
        m.RunUntilIdle();
    };
    EXPECT_DEATH(
        {
            SetHeadlessWatchdog(std::chrono::seconds(1));
            Headless m;
            slowHost(m);
        },
        "the program ran for 1 s without going idle");
    SetHeadlessWatchdog(std::chrono::seconds(0));
    Headless m;
    slowHost(m);
    SetHeadlessWatchdog(std::chrono::seconds(90));
    EXPECT_SCREEN(m, R"( @rows 1-1 cols 1-2
                         |AB| )");
}

}  // namespace
