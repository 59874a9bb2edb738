// The main loop's order: one key and at most one received byte a pass, so the pass that takes
// F10 still interprets one waiting byte and the rest stay unread.
#include <gtest/gtest.h>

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

}  // namespace
