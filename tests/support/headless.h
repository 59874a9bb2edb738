// The headless machine as the tests drive it: the machine of headless/ with the tests' typing by
// US-layout keys on top (their 90 s watchdog is set by their main, test_main.cpp). Every test
// starts from a powered-on machine and a program started as it starts.
//
//   Headless m;                       // boots with the defaults, runs until idle
//   m.HostSends("Hello\r\n");
//   m.RunUntilIdle();
//   EXPECT_SCREEN(m, R"( @rows 1-1 cols 1-5
//                        |Hello| )");
//   m.Press(KeyF10);
//   m.RunUntilEnd();
//   EXPECT_EQ(m.ExitCode(), 0);
#pragma once

#include <cstdint>
#include <string_view>

#include "headless/headless.h"

// The US-layout KeyCode that types `c`: printable ASCII, CR, LF (Ctrl+Enter), ESC, BS, TAB,
// DEL (Ctrl+BS) and Ctrl+letter ('a' 1E61h, 'A' 1E41h, CR 1C0Dh); other bytes throw
// invalid_argument.
uint16_t KeyCodeOf(char c);

class Headless : public HeadlessMachine {
public:
    explicit Headless(HeadlessOptions options = {}) : HeadlessMachine(std::move(options)) {}
    // Each character pressed as its KeyCodeOf.
    void Type(std::string_view text)
    {
        for (char c : text) Press(KeyCodeOf(c));
    }
};
