// The receive ring under XON/XOFF flow control, driven directly: the test opens the port with
// the record's initial settings (COM1, 2400, 8N1), lets the host's bytes arrive through the
// UART and its interrupt, and takes them as the main loop would. The exact moments of XOFF and
// XON show only this way, one byte at a time.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/base.h"
#include "platform/machine_testing.h"
#include "serial/serial.h"
#include "serial/serial_state.h"
#include "tests/support/headless.h"

namespace {

HeadlessOptions NotStarted()
{
    HeadlessOptions options;
    options.Start = false;
    return options;
}

// n bytes of a pattern that shows where each byte came from.
std::string Pattern(size_t n, size_t first = 0)
{
    std::string bytes;
    for (size_t i = first; i < first + n; ++i) bytes.push_back(static_cast<char>('A' + i % 26));
    return bytes;
}

class ReceiveRing : public testing::Test {
protected:
    Headless m{NotStarted()};

    void SetUp() override { ASSERT_EQ(OpenPort(), 0); }

    // The host sends the bytes and the UART receives them: on this line it takes one byte per
    // keyboard status call, and its interrupt stores the byte in the ring.
    void Arrive(std::string_view bytes)
    {
        m.HostSends(bytes);
        uint16_t key = 0;
        for (size_t i = 0; i < bytes.size(); ++i) BiosKeyStatus(key);
    }

    std::string Take(size_t n)
    {
        std::string bytes;
        for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>(ReceiveByte()));
        return bytes;
    }
};

TEST_F(ReceiveRing, SendsXoffOnceAtThe769thUnreadByteAndXonOnceAtTheFirstTakeBelow256)
{
    Arrive(Pattern(768));
    EXPECT_EQ(ReceivedCount(), 768);
    EXPECT_EQ(m.Sent(), "");
    Arrive(Pattern(1, 768));
    EXPECT_EQ(m.Sent(), "\x13");
    Arrive(Pattern(100, 769));
    EXPECT_EQ(m.Sent(), "\x13");

    EXPECT_EQ(Take(869 - 255), Pattern(869 - 255));  // 255 unread: no XON before the next take
    EXPECT_EQ(m.Sent(), "\x13");
    EXPECT_EQ(Take(1), Pattern(1, 869 - 255));
    EXPECT_EQ(m.Sent(), "\x13\x11");
    EXPECT_EQ(Take(254), Pattern(254, 869 - 254));
    EXPECT_EQ(ReceivedCount(), 0);
    EXPECT_EQ(m.Sent(), "\x13\x11");
}

// The ring's rule for a full ring: the new byte is dropped and counted, never stored over the
// oldest unread byte.
TEST_F(ReceiveRing, DropsAndCountsBytesThatArriveWhileAll1024AreUnread)
{
    Arrive(Pattern(1024));
    Arrive("123");
    EXPECT_EQ(ReceivedCount(), 1024);
    EXPECT_EQ(Serial.DroppedBytes, 3u);
    EXPECT_EQ(Take(1024), Pattern(1024));
    Arrive("xyz");  // room again; the ring has wrapped
    EXPECT_EQ(Take(3), "xyz");
    EXPECT_EQ(Serial.DroppedBytes, 3u);
}

// A host that obeyed the XOFF stops sending, so the XON rule of the takes would never release
// it after the reopen has emptied the ring: the reopen sends XON itself.
TEST_F(ReceiveRing, ReopeningAfterAnOutstandingXoffEmptiesTheRingAndSendsXon)
{
    Arrive(Pattern(800));
    ASSERT_EQ(m.Sent(), "\x13");
    EXPECT_EQ(ClosePort(), 0);
    EXPECT_EQ(ReceivedCount(), 800);  // closing leaves the ring as it was
    EXPECT_EQ(OpenPort(), 0);
    EXPECT_EQ(ReceivedCount(), 0);
    EXPECT_EQ(m.Sent(), "\x13\x11");
    Arrive("ok");
    EXPECT_EQ(Take(2), "ok");
}

TEST_F(ReceiveRing, ASecondOpenPortTouchesNothingAndClosingTwiceIsHarmless)
{
    Arrive("abc");
    const UartRegisters before = InspectUart(1);
    const InterruptRoutine handler = DosGetInterruptVector(0x0C);
    SetupRecord.BaudRate = 9600;
    SetupRecord.DataBits = 7;
    EXPECT_EQ(OpenPort(), 0);
    EXPECT_EQ(ReceivedCount(), 3);
    EXPECT_EQ(InspectUart(1).Divisor, before.Divisor);
    EXPECT_EQ(InspectUart(1).LineControl, before.LineControl);
    EXPECT_EQ(DosGetInterruptVector(0x0C), handler);

    EXPECT_EQ(ClosePort(), 0);
    const uint8_t mask = InspectPic().Mask;
    const InterruptRoutine restored = DosGetInterruptVector(0x0C);
    EXPECT_EQ(ClosePort(), 0);
    EXPECT_EQ(InspectPic().Mask, mask);
    EXPECT_EQ(DosGetInterruptVector(0x0C), restored);
}

}  // namespace
