// The Telnet session of a remote serial port against servers that misbehave, fed as the line
// would feed it: whatever the server sends, the data bytes among it come out whole and in order
// (FFh doubled on the wire, single here), however the stream is cut into reads; answers stay
// bounded; and the Com Port Control commands carry the UART's settings.
#include <gtest/gtest.h>

#include <string>

#include "host/lines/telnet_com_port.h"

namespace {

using namespace std::string_literals;

constexpr char Iac = '\xFF';
const std::string Se = "\xFF\xF0";

std::string Sb(const std::string& body)
{
    return std::string("\xFF\xFA\x2C") + body + Se;
}
std::string Neg(char verb, char option)
{
    return std::string{Iac, verb, option};
}
constexpr char Will = '\xFB', Wont = '\xFC', Do = '\xFD', Dont = '\xFE';

struct Fed {
    std::string Data;
    std::string Outgoing;  // after what StartComPortSession queued
    ComPortReport Report;
    bool Agreed = false;
    bool Broken = false;
};

// A fresh session, the UART's settings given, then `stream` in reads of `piece` bytes (0: all).
Fed Feed(const std::string& stream, size_t piece = 0, const SerialSettings* settings = nullptr)
{
    ComPortSession session;
    StartComPortSession(session);
    session.Outgoing.clear();
    if (settings != nullptr) ComPortProgram(session, *settings);
    size_t at = 0;
    while (at < stream.size()) {
        size_t n = piece == 0 ? stream.size() - at : std::min(piece, stream.size() - at);
        ComPortReceive(session, reinterpret_cast<const uint8_t*>(stream.data() + at), n);
        at += n;
    }
    Fed fed{session.Data, session.Outgoing, session.Report, session.Agreed, session.Broken};
    EndComPortSession(session);
    return fed;
}

TEST(TelnetComPort, StartAsksForTheOptionsItNeeds)
{
    ComPortSession session;
    StartComPortSession(session);
    EXPECT_EQ(session.Outgoing,
              Neg(Will, 44) + Neg(Will, 0) + Neg(Do, 0) + Neg(Will, 3) + Neg(Do, 3));
    const uint8_t data[] = {'a', 0xFF, 'b', 0x0D, 0x00};
    session.Outgoing.clear();
    ComPortSendData(session, data, sizeof data);
    EXPECT_EQ(session.Outgoing, std::string("a\xFF\xFF"
                                            "b\r",
                                            5) +
                                    std::string(1, '\0'));
    EndComPortSession(session);
}

SerialSettings Settings(uint32_t baud, uint8_t dataBits = 8, char parity = 'N',
                        uint8_t stopBits = 1, bool dtr = true, bool rts = true)
{
    SerialSettings s;
    s.Baud = baud;
    s.DataBits = dataBits;
    s.Parity = parity;
    s.StopBits = stopBits;
    s.Dtr = dtr;
    s.Rts = rts;
    return s;
}

TEST(TelnetComPort, SettingsAreSentOnceTheServerAgreesAndThenOnlyWhatChanges)
{
    ComPortSession session;
    StartComPortSession(session);
    session.Outgoing.clear();
    ComPortProgram(session, Settings(2400, 7, 'E', 2));
    EXPECT_EQ(session.Outgoing, "") << "nothing before the server agrees";
    const std::string agree = Neg(Do, 44);
    ComPortReceive(session, reinterpret_cast<const uint8_t*>(agree.data()), agree.size());
    EXPECT_TRUE(session.Agreed);
    EXPECT_EQ(session.Outgoing, Sb("\x05\x01") + Sb(std::string("\x01\x00\x00\x09\x60", 5)) +
                                    Sb("\x02\x07") + Sb("\x03\x03") + Sb("\x04\x02") +
                                    Sb("\x05\x08") + Sb("\x05\x0B") + Sb("\x05\x06"));
    session.Outgoing.clear();
    ComPortProgram(session, Settings(2400, 7, 'E', 2));
    EXPECT_EQ(session.Outgoing, "") << "the same settings again send nothing";
    // 255 bit/s (divisor 452): the speed's FFh byte is doubled inside the subnegotiation.
    ComPortProgram(session, Settings(255, 5, 'M', 2, false, true));
    EXPECT_EQ(session.Outgoing, Sb(std::string("\x01\x00\x00\x00\xFF\xFF", 6)) + Sb("\x02\x05") +
                                    Sb("\x03\x04") + Sb("\x04\x03") + Sb("\x05\x09"));
    session.Outgoing.clear();
    ComPortProgram(session, Settings(0, 5, 'M', 2, false, false));
    EXPECT_EQ(session.Outgoing, Sb("\x05\x0C")) << "speed 0 is left alone, RTS drops";
    EndComPortSession(session);
}

// The server's replies and notifications, mixed with data bytes.
const std::string Replies = "ab" + Sb(std::string("\x65\x00\x00\x12\xC0", 5)) + "c\xFF\xFF" +
                            Sb("\x66\x07") + Sb("\x67\x03") + Sb("\x68\x02") + Sb("\x6A\x61") +
                            "\xFF\xFF\xFF\xFF" + Sb("\x6B\xB0") + "d";
const std::string RepliesData =
    "abc\xFF\xFF\xFF"
    "d";

TEST(TelnetComPort, RepliesAndNotificationsAreReadWhereverTheReadsAreCut)
{
    const Fed whole = Feed(Replies);
    EXPECT_EQ(whole.Data, RepliesData);
    EXPECT_EQ(whole.Report.Baud, 4800u);
    EXPECT_EQ(whole.Report.DataSize, 7);
    EXPECT_EQ(whole.Report.Parity, 3);
    EXPECT_EQ(whole.Report.StopSize, 2);
    EXPECT_EQ(whole.Report.LineState, 0x61);
    EXPECT_EQ(whole.Report.ModemState, 0xB0);
    EXPECT_EQ(whole.Report.Messages, 6u);
    for (size_t piece = 1; piece <= Replies.size(); ++piece) {
        const Fed cut = Feed(Replies, piece);
        EXPECT_EQ(cut.Data, whole.Data) << "reads of " << piece;
        EXPECT_EQ(cut.Report.Baud, whole.Report.Baud) << "reads of " << piece;
        EXPECT_EQ(cut.Report.ModemState, whole.Report.ModemState) << "reads of " << piece;
        EXPECT_EQ(cut.Report.Messages, whole.Report.Messages) << "reads of " << piece;
    }
}

struct HostileCase {
    const char* Name;
    std::string Stream;
    std::string Data;     // the data bytes that must come out
    std::string Answers;  // what must be answered (checked when not empty)
    bool Broken = false;
    bool DataFirst = false;  // the data bytes come first, then what libtelnet gave up on
};

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

const HostileCase HostileCases[] = {
    {"UnknownOptionsRefused", "x" + Neg(Do, 24) + Neg(Will, 1) + Neg(Do, 31) + "y", "xy",
     Neg(Wont, 24) + Neg(Dont, 1) + Neg(Wont, 31)},
    {"OptionFloodAnsweredOnceEach", "<" + Repeat(Neg(Do, 99) + Neg(Will, 98), 2000) + ">", "<>",
     Repeat(Neg(Wont, 99) + Neg(Dont, 98), 2000)},
    {"AgreementFloodStaysBounded", "[" + Repeat(Neg(Do, 44) + Neg(Dont, 44), 500) + "]", "[]", ""},
    {"TruncatedRepliesIgnored", "a" + Sb(std::string("\x65\x00", 2)) + Sb("") + Sb("\x6B") + "b",
     "ab", ""},
    {"SubnegotiationBrokenByACommand",
     "a\xFF\xFA\x2C\x65\x00\xFF\xFD\x18"
     "b"s,
     "ab", Neg(Wont, 24)},
    {"UnknownCommandsAreNotData",
     "a\xFF\xF1\xFF\xF9\xFF\xF2\xFF\x41"
     "b",
     "ab", ""},
    {"UnknownComPortMessagesIgnored", "a" + Sb("\x64hello") + Sb("\x6Cxyz") + Sb("\x09") + "b",
     "ab", ""},
    {"SubnegotiationOfAnotherOption",
     "a\xFF\xFA\x18\x01\xFF\xF0"
     "b",
     "ab", ""},
    {"CompressionNeverAgreed", "ok\xFF\xFA\x56\xFF\xF0garbage", "ok", "", true},
    {"SubnegotiationNeverEnded", "ab\xFF\xFA\x2C\x65" + std::string(20000, 'x'), "ab", "", false,
     true},
};

class Hostile : public testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, DataBytesComeOutWholeAndAnswersStayBounded)
{
    const HostileCase& c = GetParam();
    SerialSettings settings = Settings(9600);
    for (size_t piece : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{7}}) {
        const Fed fed = Feed(c.Stream, piece, &settings);
        SCOPED_TRACE(testing::Message() << "reads of " << piece);
        // What libtelnet takes past its subnegotiation buffer comes out as data; never more
        // than the server sent.
        if (c.DataFirst)
            EXPECT_EQ(fed.Data.substr(0, c.Data.size()), c.Data);
        else
            EXPECT_EQ(fed.Data, c.Data);
        EXPECT_LE(fed.Data.size(), c.Stream.size());
        EXPECT_LE(fed.Outgoing.size(), 16 * c.Stream.size() + 256);
        if (!c.Answers.empty()) {
            EXPECT_EQ(fed.Outgoing, c.Answers);
        }
        EXPECT_EQ(fed.Broken, c.Broken);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, Hostile, testing::ValuesIn(HostileCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
