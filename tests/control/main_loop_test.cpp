// The main loop's order: one key and at most one received byte a pass, so the pass that takes
// F10 still interprets one waiting byte and the rest stay unread; and the checks of a fused run.
#include <gtest/gtest.h>

#include <string>

#include "base/base.h"
#include "emulation/emulation.h"
#include "keyboard/keyboard.h"
#include "serial/serial.h"
#include "tests/support/screen_picture.h"

namespace {

TEST(MainLoop, F10WithBytesWaitingInterpretsExactlyOneOfThem)
{
    HeadlessOptions options;
    options.Paced = true;
    Headless m(options);
    ASSERT_FALSE(m.Ended()) << m.Console();

    // While a setup screen is shown the loop does not turn and the bytes wait in the ring.
    m.Press(KeyF7);
    m.RunUntilIdle();
    m.HostSends("ABC");
    m.RunFor(50);  // three character times at 2400 bit/s are 12.5 ms
    ASSERT_EQ(ReceivedCount(), 3);

    // The pass that ends the screen takes "A", the pass that takes F10 takes "B".
    m.Press(KeyEsc);
    m.Press(KeyF10);
    m.RunUntilEnd();
    EXPECT_EQ(m.ExitCode(), 0);
    EXPECT_EQ(m.Console(), "");
    EXPECT_SCREEN(m, R"(
        @rows 1-1 cols 1-4
        |AB  |
    )");
    EXPECT_EQ(ReceivedCount(), 1);  // "C" is never taken: closing leaves the ring as it was
}

// A state routine of the test's own: the ground state's, but "X" also turns the retrace wait on,
// which breaks the guard of a fused run without using the machine, as a faulty step could.
void GroundStateThatTurnsTheRetraceWaitOn(uint8_t b)
{
    GroundState(b);
    if (b != 'X') return;
    SetupRecord.SnowCheck = 1;  // after the cell's store: the wait would end the run by itself
    Interpreter.CharHandler = GroundState;
}

// With the run's checks built in, a run whose guard breaks stops the process with what broke and
// the run's bytes, instead of carrying on with passes that are not the same as ordinary ones.
TEST(MainLoopDeathTest, ARunWhoseGuardBreaksAbortsNamingTheConditionAndTheBytes)
{
#ifndef MORDAK_RUN_CHECKS
    GTEST_SKIP() << "the run's checks are not built in";
#endif
    const std::string bytes = std::string(100, 'a') + "X" + std::string(100, 'b');
    EXPECT_DEATH(
        {
            Headless m;
            Interpreter.CharHandler = GroundStateThatTurnsTheRetraceWaitOn;
            m.HostSends(bytes);
            m.RunUntilIdle();
        },
        "fused run: a retrace wait is on; the run's bytes: [0-9a-f ]*58");
}

}  // namespace
