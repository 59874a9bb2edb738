// Nothing the host sends is lost: a mebibyte of every byte value but BEL (each of which would
// cost the bell's 125 ms) reaches the log file unchanged, on an unpaced line as fast as the
// program takes it, and on a paced line from a host that obeys XON/XOFF while a setup screen
// is held open long enough for the receive ring to pass 768 bytes: then exactly one XOFF and
// one XON go out, and no byte is dropped or overrun.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/base.h"
#include "files/files.h"
#include "headless/setup_image.h"
#include "keyboard/keyboard.h"
#include "serial/serial_state.h"
#include "tests/support/host_bytes.h"
#include "tests/support/screen_picture.h"

namespace {

constexpr size_t Mebibyte = 1 << 20;

// Logging on from the first byte, at 38400 bit/s.
HeadlessOptions LoggingFrom38400(bool paced)
{
    SetupRecordFields r;
    r.BaudRate = 38400;
    r.Logging = 1;
    HeadlessOptions options = WithSetupFile(r);
    options.Paced = paced;
    options.HostObeysFlowControl = paced;
    return options;
}

size_t Count(const std::string& bytes, char b)
{
    return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), b));
}

void ExpectLoggedWhole(Headless& m, const std::string& sent)
{
    m.Press(KeyF10);
    m.RunUntilEnd();
    EXPECT_EQ(m.ExitCode(), 0) << Visible(m.Console());
    EXPECT_EQ(Serial.DroppedBytes, 0u);
    EXPECT_EQ(InspectUart(1).Overruns, 0u);
    const std::optional<std::string> log = m.File(LogFileName);
    ASSERT_TRUE(log.has_value());
    ASSERT_EQ(log->size(), sent.size());
    EXPECT_TRUE(*log == sent) << "the log differs from what the host sent, first at byte "
                              << std::mismatch(log->begin(), log->end(), sent.begin()).first -
                                     log->begin();
}

TEST(NothingLost, AMebibyteOfEveryByteValueReachesTheLogUnchanged)
{
    Headless m(LoggingFrom38400(false));
    const std::string bytes = BytesButBel(Mebibyte, 1978);
    m.HostSends(bytes);
    m.RunUntilIdle();
    ExpectLoggedWhole(m, bytes);
}

TEST(NothingLost, PacedHostObeyingXoffWhileASetupScreenIsOpenLosesNothing)
{
    Headless m(LoggingFrom38400(true));
    const std::string bytes = BytesButBel(Mebibyte, 1978);
    m.HostSends(bytes);
    m.Press(KeyF7);
    // 38400 bit/s is 3840 bytes a second: in two seconds the ring passes 768 and the host is
    // stopped with room to spare.
    m.RunFor(2000);
    EXPECT_GT(Serial.RingCount, 768);
    EXPECT_TRUE(Serial.XoffSent);
    EXPECT_EQ(Count(m.Sent(), 0x13), 1u) << "one XOFF";
    EXPECT_EQ(Count(m.Sent(), 0x11), 0u);
    m.Press(KeyEsc);
    m.RunUntilIdle();
    EXPECT_EQ(Count(m.Sent(), 0x13), 1u) << "exactly one XOFF";
    EXPECT_EQ(Count(m.Sent(), 0x11), 1u) << "exactly one XON";
    ExpectLoggedWhole(m, bytes);
}

}  // namespace
