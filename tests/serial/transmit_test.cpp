// The transmitter shared by the main program and the receive interrupt: keys sent while the
// ring reaches its XOFF mark reach the host in order, with the interrupt's one XOFF among them,
// and the interrupts stay on for the main program afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/base.h"
#include "platform/machine_testing.h"
#include "serial/serial.h"
#include "tests/support/headless.h"

namespace {

TEST(Transmitter, KeysSentWhileTheXoffGoesOutReachTheHostInOrderAroundIt)
{
    HeadlessOptions options;
    options.Start = false;
    options.Paced = true;  // the holding register stays busy for a character time
    Headless m(options);
    SetupRecord.BaudRate = 38400;
    ASSERT_EQ(OpenPort(), 0);
    const uint64_t characterTime = CharacterTimeMicros(1);

    m.HostSends(std::string(768, 'r'));
    AdvanceMachineTime(MachineMicros() + 769 * characterTime);
    ASSERT_EQ(ReceivedCount(), 768);

    // The 769th byte arrives while the keys are being sent.
    m.HostSends(std::string(10, 'r'));
    const std::string keys = "0123456789abcdefghij";
    for (char key : keys) SendByte(static_cast<uint8_t>(key));
    AdvanceMachineTime(MachineMicros() + 2 * characterTime);

    EXPECT_EQ(ReceivedCount(), 778);
    EXPECT_TRUE(InterruptFlag());
    std::string sent = m.Sent();
    ASSERT_EQ(std::count(sent.begin(), sent.end(), '\x13'), 1) << sent;
    sent.erase(sent.find('\x13'), 1);
    EXPECT_EQ(sent, keys);
}

}  // namespace
