// The Communications screen: stepping the line parameters, and the port reopened on leaving
// only after an item key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/setup/setup_test_support.h"
#include "tests/support/screen_picture.h"

namespace {

constexpr uint8_t LineControlFormat = 0x3F;  // LCR without DLAB and break

TEST(CommunicationsScreen, ItemKeysChangeOnlyTheirLineAndTheLineIsReopenedWithThemOnLeaving)
{
    Headless m;
    PressKeys(m, {KeyF5, KeyF2, KeyF2, KeyF2, KeyF2, KeyF3, KeyF3, KeyF4, KeyF5});
    EXPECT_SCREEN(m, R"(
      @rows 4-14 cols 1-30
      |                              |
      |   F1)  COM port  = 1         |
      |                              |
      |   F2)  Baud rate = 38400     |
      |                              |
      |   F3)  Parity    = ODD       |
      |                              |
      |   F4)  Data bits = 5         |
      |                              |
      |   F5)  Stop bits = 2         |
      |                              |
    )");
    EXPECT_EQ(InspectUart(1).Divisor, 48) << "2400 stays in force while the screen is open";
    PressKeys(m, {KeyEsc});
    const UartRegisters uart = InspectUart(1);
    EXPECT_EQ(uart.Divisor, 3) << "38400 bits per second";
    EXPECT_EQ(uart.LineControl & LineControlFormat, 0x0C) << "odd parity, 2 stop bits, 5 data bits";
}

struct StepCase {
    const char* Name;
    std::vector<KeyCode> Keys;
    const char* Picture;
};

const StepCase StepCases[] = {
    {"F2 from 38400 gives 50, padded to five characters",
     {KeyF2, KeyF2, KeyF2, KeyF2, KeyF2},
     R"( @rows 7-7 cols 1-30
         |   F2)  Baud rate = 50        | )"},
    {"F2 fourteen times returns to the starting speed", Times(14, KeyF2),
     R"( @rows 7-7 cols 1-30
         |   F2)  Baud rate = 2400      | )"},
    {"F3 steps NONE, EVEN, ODD and back to NONE",
     {KeyF3, KeyF3, KeyF3},
     R"( @rows 9-9 cols 1-30
         |   F3)  Parity    = NONE      | )"},
    {"F3 once gives EVEN", {KeyF3}, R"( @rows 9-9 cols 1-30
                                        |   F3)  Parity    = EVEN      | )"},
    {"F4 from 8 gives 5", {KeyF4}, R"( @rows 11-11 cols 1-30
                                       |   F4)  Data bits = 5         | )"},
    {"F4 four times returns to 8",
     {KeyF4, KeyF4, KeyF4, KeyF4},
     R"( @rows 11-11 cols 1-30
         |   F4)  Data bits = 8         | )"},
    {"F1 exchanges COM1 and COM2", {KeyF1}, R"( @rows 5-5 cols 1-30
                                                |   F1)  COM port  = 2         | )"},
    {"F5 twice returns to 1 stop bit",
     {KeyF5, KeyF5},
     R"( @rows 13-13 cols 1-30
         |   F5)  Stop bits = 1         | )"},
};

class CommunicationsStep : public testing::TestWithParam<StepCase> {};
void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.Name;
}

TEST_P(CommunicationsStep, ItemKeysStepThroughTheirTables)
{
    HeadlessOptions options;
    options.Com2Present = true;
    Headless m(options);
    PressKeys(m, {KeyF5});
    PressKeys(m, GetParam().Keys);
    EXPECT_SCREEN(m, GetParam().Picture);
}

INSTANTIATE_TEST_SUITE_P(CommunicationsScreen, CommunicationsStep, testing::ValuesIn(StepCases),
                         NameFromDescription());

// Values from a setup file are found in their tables on entry; a value in no table is shown as
// it is and counts as the table's first position.
struct FileValueCase {
    const char* Name;
    size_t At;
    std::string_view Bytes;
    KeyCode Key;
    const char* OnEntry;
    const char* AfterKey;
};

const FileValueCase FileValueCases[] = {
    {"50 is found at the first position", BaudRateAt, std::string_view("\x32\x00", 2), KeyF2,
     R"( @rows 7-7 cols 1-30
         |   F2)  Baud rate = 50        | )",
     R"( @rows 7-7 cols 1-30
         |   F2)  Baud rate = 75        | )"},
    {"19200 is followed by 38400", BaudRateAt, std::string_view("\x00\x4B", 2), KeyF2,
     R"( @rows 7-7 cols 1-30
         |   F2)  Baud rate = 19200     | )",
     R"( @rows 7-7 cols 1-30
         |   F2)  Baud rate = 38400     | )"},
    {"a parity name of no table is shown as it is, then EVEN follows", ParityAt, "\x04MARK", KeyF3,
     R"( @rows 9-9 cols 1-30
         |   F3)  Parity    = MARK      | )",
     R"( @rows 9-9 cols 1-30
         |   F3)  Parity    = EVEN      | )"},
    {"a parity length above five shows the five characters the field holds", ParityAt,
     "\x09"
     "ABCDE",
     KeyF3,
     R"( @rows 9-9 cols 1-30
         |   F3)  Parity    = ABCDE     | )",
     R"( @rows 9-9 cols 1-30
         |   F3)  Parity    = EVEN      | )"},
    {"data bits of no table count as the first position", DataBitsAt, "\x09", KeyF4,
     R"( @rows 11-11 cols 1-30
         |   F4)  Data bits = 9         | )",
     R"( @rows 11-11 cols 1-30
         |   F4)  Data bits = 6         | )"},
};

class CommunicationsFileValue : public testing::TestWithParam<FileValueCase> {};
void PrintTo(const FileValueCase& c, std::ostream* os)
{
    *os << c.Name;
}

TEST_P(CommunicationsFileValue, IsFoundInItsTable)
{
    const FileValueCase& c = GetParam();
    Headless m(WithSetupFile(WithBytes(DefaultSetupFile(), c.At, c.Bytes)));
    ASSERT_FALSE(m.Ended()) << m.Console();
    PressKeys(m, {KeyF5});
    EXPECT_SCREEN(m, c.OnEntry);
    PressKeys(m, {c.Key});
    EXPECT_SCREEN(m, c.AfterKey);
}

INSTANTIATE_TEST_SUITE_P(CommunicationsScreen, CommunicationsFileValue,
                         testing::ValuesIn(FileValueCases), NameFromDescription());

struct ReopenCase {
    const char* Name;
    std::vector<KeyCode> Keys;
    const char* Picture;
};

const ReopenCase ReopenCases[] = {
    {"no item key", {}, R"( @rows 1-1 cols 1-8
                            |received| )"},
    {"F1 twice", {KeyF1, KeyF1}, R"( @rows 1-1 cols 1-8
                                     |        | )"},
    {"F2 fourteen times", Times(14, KeyF2),
     R"( @rows 1-1 cols 1-8
         |        | )"},
};

class CommunicationsReopen : public testing::TestWithParam<ReopenCase> {};
void PrintTo(const ReopenCase& c, std::ostream* os)
{
    *os << c.Name;
}

// On a line that delivers at the line speed, bytes keep arriving while the screen is open. An
// item key (even one whose second press restores the value) reopens the port on leaving, which
// empties the receive ring; leaving without one keeps them.
TEST_P(CommunicationsReopen, BytesReceivedWhileOpenAreDroppedOnlyWhenThePortIsReopened)
{
    HeadlessOptions options;
    options.Paced = true;
    options.Com2Present = true;
    Headless m(options);
    PressKeys(m, {KeyF5});
    m.HostSends("received");
    m.RunFor(100);
    PressKeys(m, GetParam().Keys);
    PressKeys(m, {KeyEsc});
    m.RunFor(100);
    m.RunUntilIdle();
    EXPECT_SCREEN(m, GetParam().Picture);
    m.HostSends("after");
    m.RunFor(100);
    m.RunUntilIdle();
    EXPECT_NE(m.ScreenRowText(1).find("after"), std::string::npos)
        << "the line receives again after leaving";
}

INSTANTIATE_TEST_SUITE_P(CommunicationsScreen, CommunicationsReopen, testing::ValuesIn(ReopenCases),
                         NameFromDescription());

}  // namespace
