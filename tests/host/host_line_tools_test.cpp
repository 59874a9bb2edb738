// The host's tools at the line's level, through the machine: a break on each kind of line (a
// remote port's SET-CONTROL on and off, timed as a recording server sees them; a device, where
// the kernel shows nothing on a pseudo-terminal; the kinds that have none), a ZMODEM sender's
// header found however the reads cut it, and a program on the line: bytes untouched both ways,
// what it left unread given to the PC, Ctrl+C ending its whole process group.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/command_line.h"
#include "host/event_pump.h"
#include "host/lines/com_lines.h"
#include "host/lines/lines.h"
#include "host/tools/host_tools.h"
#include "tests/host/wired_line.h"
#include "tests/support/pseudo_terminal.h"

namespace {

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const std::string Agree = "\xFF\xFD\x2C"s;  // IAC DO COM-PORT-OPTION
const std::string BreakOn = "\xFF\xFA\x2C\x05\x05\xFF\xF0"s;
const std::string BreakOff = "\xFF\xFA\x2C\x05\x06\xFF\xF0"s;

// The far end's side: what it read, each piece with when it came.
struct Recording {
    std::string Bytes;
    std::vector<std::pair<size_t, Clock::time_point>> Pieces;  // offset, arrival
    Clock::time_point When(size_t offset) const
    {
        Clock::time_point at{};
        for (const auto& [start, when] : Pieces) {
            if (start <= offset) at = when;
        }
        return at;
    }
};

// Reads `fd` on a thread of its own until `wanted` has come (or the patience is over).
std::thread Record(int fd, Recording& recording, std::string wanted)
{
    return std::thread([fd, &recording, wanted] {
        const auto deadline = Clock::now() + std::chrono::milliseconds(PatienceMillis);
        while (Clock::now() < deadline && recording.Bytes.find(wanted) == std::string::npos) {
            pollfd wait{fd, POLLIN, 0};
            if (poll(&wait, 1, 20) != 1) continue;
            char buffer[4096];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            recording.Pieces.emplace_back(recording.Bytes.size(), Clock::now());
            recording.Bytes.append(buffer, static_cast<size_t>(n));
        }
    });
}

// Reads what the far end has for us until `wanted` came, serving the machine meanwhile.
std::string FarReads(int fd, const std::string& wanted)
{
    std::string got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(PatienceMillis);
    while (Clock::now() < deadline && got.find(wanted) == std::string::npos) {
        WriteLines();
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 20) != 1) continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

void Say(int fd, const std::string& bytes)
{
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The server agrees to Com Port Control and has read the first programming.
void Agreed(int far)
{
    ProgramUart(12, 0x03);
    Say(far, Agree);
    const auto deadline = Clock::now() + std::chrono::milliseconds(PatienceMillis);
    while (Clock::now() < deadline && !(Rfc2217Session(1) && Rfc2217Session(1)->Agreed)) {
        pollfd wait{LineFd(1), POLLIN, 0};
        if (poll(&wait, 1, 20) == 1) ReadLine(1, true);
    }
    FarReads(far, "\xFF\xFA\x2C\x05\x06\xFF\xF0"s);  // its last command: the break off
}

TEST(HostBreak, RemotePortGetsBreakOnThenOffAfterTheTime)
{
    for (const uint32_t millis : {ShortBreakMillis, LongBreakMillis}) {
        LoopbackListener server;
        Wire("rfc2217:127.0.0.1:" + std::to_string(server.Port), true);
        const int far = server.Accept();
        ASSERT_GE(far, 0);
        Agreed(far);
        Recording recording;
        std::thread reader = Record(far, recording, BreakOn + BreakOff);
        std::string message;
        EXPECT_TRUE(SendLineBreak(1, millis, message)) << message;
        reader.join();
        // The two are apart by the break's time; only a lower bound is looked at, since a busy
        // machine can only make them come later.
        const size_t on = recording.Bytes.find(BreakOn);
        const size_t off = recording.Bytes.find(BreakOff);
        ASSERT_NE(on, std::string::npos);
        ASSERT_NE(off, std::string::npos);
        EXPECT_EQ(off, on + BreakOn.size()) << "nothing between them";
        const auto apart = recording.When(off) - recording.When(on);
        EXPECT_GE(apart, std::chrono::milliseconds(millis * 6 / 10)) << millis;
        close(far);
        CloseLines();
    }
}

TEST(HostBreak, EachKindOfLineSendsOneOrSaysWhyNot)
{
    PseudoTerminal device;
    ASSERT_TRUE(device.Open());
    LoopbackListener server;
    struct Case {
        std::string Line;
        bool Sent;
        std::string Message;
    };
    const Case cases[] = {
        {device.SlavePath, true, ""},
        {"tcp:127.0.0.1:" + std::to_string(server.Port), false, "a tcp: connection has no break"},
        {"exec:sleep 5", false, "a program's line (exec:) has no break"},
    };
    for (const Case& c : cases) {
        Wire(c.Line, true);
        const int far = c.Line.rfind("tcp:", 0) == 0 ? server.Accept() : -1;
        for (const uint32_t millis : {ShortBreakMillis, uint32_t{600}}) {
            std::string message;
            EXPECT_EQ(SendLineBreak(1, millis, message), c.Sent) << c.Line;
            EXPECT_EQ(message, c.Message) << c.Line;
        }
        if (far >= 0) close(far);
        CloseLines();
    }
    // A remote port whose server never agreed cannot carry one.
    Wire("rfc2217:127.0.0.1:" + std::to_string(server.Port), true);
    const int far = server.Accept();
    std::string message;
    EXPECT_FALSE(SendLineBreak(1, ShortBreakMillis, message));
    EXPECT_NE(message.find("has not agreed"), std::string::npos) << message;
    close(far);
    CloseLines();
}

// The program's side until the line has had nothing for it for a tenth of a second.
std::string ReceiveQuiet()
{
    std::string got;
    auto quietSince = Clock::now();
    while (Clock::now() - quietSince < std::chrono::milliseconds(100)) {
        uint16_t key = 0;
        BiosKeyStatus(key);
        if (PortIn(Com1LineStatus) & 0x01) {
            got += static_cast<char>(PortIn(Com1Data));
            quietSince = Clock::now();
            continue;
        }
        // A held line stays readable: only bytes the machine takes count.
        pollfd wait{LineInputFd(1), POLLIN, 0};
        if (poll(&wait, 1, 10) == 1 && !ZmodemSenderSeen(1)) quietSince = Clock::now();
    }
    return got;
}

TEST(ZmodemSender, HeaderIsFoundAcrossReadsAndHoldsTheLine)
{
    struct Case {
        const char* Name;
        std::vector<std::string> Pieces;
        std::string BeforeIt;  // what reaches the PC: the header's start in earlier reads too
    };
    const Case cases[] = {
        {"in one read, after the command's echo",
         {"sz f\r\n**\x18"
          "B00000000000000\r\n\x11"},
         "sz f\r\n"},
        {"cut after the stars",
         {"sz f\r\n**",
          "\x18"
          "B0000000000"},
         "sz f\r\n**"},
        {"cut at every byte",
         {"*", "*", "\x18", "B", "0", "0"},
         "**\x18"
         "B0"},
        {"three stars",
         {"x***\x18"
          "B00"},
         "x*"},
        {"after a long text with false starts",
         {std::string(3000, 't') + " a*b **\x18" + "C *\x18 **\x18" + "B00"},
         std::string(3000, 't') + " a*b **\x18" + "C *\x18 "},
        {"a false start at a read's end",
         {"ls **\x18",
          "x **\x18"
          "B00"},
         "ls **\x18x "},
    };
    for (const Case& c : cases) {
        LoopbackListener server;
        Wire("tcp:127.0.0.1:" + std::to_string(server.Port));
        WatchForZmodem(true);
        const int far = server.Accept();
        ASSERT_GE(far, 0);
        std::string got;
        for (const std::string& piece : c.Pieces) {
            Say(far, piece);
            got += ReceiveQuiet();
        }
        EXPECT_TRUE(ZmodemSenderSeen(1)) << c.Name;
        EXPECT_EQ(got, c.BeforeIt) << c.Name;
        // Held until answered: what comes next waits in the line.
        Say(far, "prompt> ");
        EXPECT_EQ(ReceiveQuiet().find("prompt"), std::string::npos) << c.Name;
        AnswerZmodemSender(1);
        EXPECT_NE(ReceiveUntil("prompt> ", 5).find("prompt> "), std::string::npos) << c.Name;
        WatchForZmodem(false);
        close(far);
        CloseLines();
    }
}

// A program's line is read ahead of the machine: what it wrote after the header, read already,
// still waits until the sender is answered, and none of it is lost.
TEST(ZmodemSender, AProgramsLineReadAheadIsHeldToo)
{
    Wire(
        "exec:stty raw -echo; printf 'sz f\\r\\n**\\030B00000000000000\\r\\n'; sleep 0.2; "
        "printf 'prompt> '; sleep 30");
    WatchForZmodem(true);
    EXPECT_EQ(ReceiveQuiet(), "sz f\r\n");
    EXPECT_TRUE(ZmodemSenderSeen(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(ReceiveQuiet().find("prompt"), std::string::npos);
    AnswerZmodemSender(1);
    EXPECT_NE(ReceiveUntil("prompt> ", 5).find("prompt> "), std::string::npos);
    WatchForZmodem(false);
    CloseLines();
}

TEST(ZmodemSender, NotLookedForWhenOff)
{
    LoopbackListener server;
    Wire("tcp:127.0.0.1:" + std::to_string(server.Port));
    WatchForZmodem(false);
    const int far = server.Accept();
    Say(far,
        "**\x18"
        "B00ok");
    EXPECT_EQ(ReceiveUntil("ok", 5),
              "**\x18"
              "B00ok");
    EXPECT_FALSE(ZmodemSenderSeen(1));
    close(far);
    CloseLines();
}

std::string AllByteValues()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// A program on the line gets the far end's bytes as they are and its own reach the far end as
// they are: XON, XOFF, bit 7 with the UART at 7 bits, a remote port's FFh (doubled on the wire
// only). What it leaves unread (a prompt after the transfer) reaches the PC afterwards.
TEST(LineProgram, BytesPassUntouchedBothWaysAndWhatIsLeftGoesToThePc)
{
    char pattern[] = "/tmp/mordak-line-program-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path directory = pattern;
    for (const bool remote : {false, true}) {
        LoopbackListener server;
        Wire((remote ? "rfc2217:127.0.0.1:" : "tcp:127.0.0.1:") + std::to_string(server.Port),
             true);
        const int far = server.Accept();
        ASSERT_GE(far, 0);
        ProgramUart(12, 0x02);  // 7 data bits: the UART would drop bit 7
        if (remote) Agreed(far);
        std::string wire = AllByteValues();
        if (remote) wire = wire.substr(0, 255) + "\xFF\xFF"s;
        Say(far, wire + "prompt> "s);
        LineProgram program;
        program.Arguments = {"/bin/sh", "-c",
                             "head -c 256 > got; printf '\\377\\021\\023\\200end'"};
        program.Directory = directory.string();
        program.Title = "test";
        const ProgramResult result = RunProgramOnLine(1, program);
        EXPECT_EQ(result.Outcome, ProgramOutcome::Done) << result.Message;
        EXPECT_EQ(ReadFile(directory / "got"), AllByteValues()) << remote;
        const std::string sent = remote ? "\xFF\xFF\x11\x13\x80"
                                          "end"s
                                        : "\xFF\x11\x13\x80"
                                          "end"s;
        EXPECT_NE(FarReads(far, sent).find(sent), std::string::npos) << remote;
        EXPECT_EQ(ReceiveUntil("prompt> ", 5), "prompt> ") << remote;
        close(far);
        CloseLines();
    }
    fs::remove_all(directory);
}

TEST(LineProgram, CtrlCEndsTheProgramsGroupAndStopsTheFarTransfer)
{
    char pattern[] = "/tmp/mordak-line-program-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path directory = pattern;
    LoopbackListener server;
    Wire("tcp:127.0.0.1:" + std::to_string(server.Port), true);
    const int far = server.Accept();
    ASSERT_GE(far, 0);
    // The keys typed after the host key are the menu's, and the running program's after it.
    std::vector<uint16_t> keys = {HostToolOptions().HostKey, KeyCtrlC};
    ASSERT_TRUE(TakeHostKey(keys));
    ASSERT_TRUE(TakeHostKeyPress());
    LineProgram program;
    program.Arguments = {"/bin/sh", "-c", "sleep 30 & echo $! > child; wait"};
    program.Directory = directory.string();
    program.Title = "sz";
    program.Transfer = true;
    const ProgramResult result = RunProgramOnLine(1, program);
    EXPECT_EQ(result.Outcome, ProgramOutcome::Cancelled);
    EXPECT_NE(FarReads(far, TransferAbort).find(TransferAbort), std::string::npos);
    // The background sleep was in the program's group: it is gone too (or a zombie of init's).
    std::ifstream childFile(directory / "child");
    pid_t child = 0;
    if (childFile >> child) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        std::string state;
        while (Clock::now() < deadline) {
            std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
            std::string skip;
            if (!(stat >> skip >> skip >> state) || state == "Z") break;
            usleep(10'000);
        }
        EXPECT_TRUE(state.empty() || state == "Z") << state;
    }
    // The line goes on carrying the PC's bytes.
    Say(far, "after");
    EXPECT_EQ(ReceiveUntil("after", 5), "after");
    close(far);
    CloseLines();
    fs::remove_all(directory);
}

// A far sender that names its file with a path out of the download directory (absolute, or
// through ..) gets nothing written outside it; a plain name lands in it.
TEST(ReceiveFile, NamesFromTheFarEndStayInTheDownloadDirectory)
{
    if (std::system("command -v sz >/dev/null 2>&1") != 0) GTEST_SKIP() << "no lrzsz";
    char pattern[] = "/tmp/mordak-receive-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path directory = pattern;
    fs::create_directories(directory / "down");
    fs::create_directories(directory / "far");
    std::ofstream(directory / "far" / "f.bin") << "contents";
    MachineOptions options;
    options.DownloadDir = (directory / "down").string();
    SetHostToolOptions(options);
    struct Case {
        std::string Sent;  // as sz -f names it
        bool Received;
    };
    const Case cases[] = {
        {(directory / "far" / "f.bin").string(), false},
        {"../far/f.bin", false},
        {"f.bin", true},
    };
    for (const Case& c : cases) {
        LoopbackListener server;
        Wire("tcp:127.0.0.1:" + std::to_string(server.Port), true);
        const int far = server.Accept();
        ASSERT_GE(far, 0);
        const pid_t sender = fork();
        if (sender == 0) {
            dup2(far, 0);
            dup2(far, 1);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 2);
            if (chdir((directory / "far").c_str()) != 0) _exit(126);
            execlp("sz", "sz", "-f", c.Sent.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const ProgramResult result = ReceiveFile(1, TransferProtocol::Zmodem);
        EXPECT_EQ(result.Outcome == ProgramOutcome::Done, c.Received) << c.Sent << result.Message;
        kill(sender, SIGKILL);
        waitpid(sender, nullptr, 0);
        close(far);
        CloseLines();
        EXPECT_EQ(fs::exists(directory / "down" / "f.bin"), c.Received) << c.Sent;
        fs::remove(directory / "down" / "f.bin");
        EXPECT_EQ(fs::file_size(directory / "far" / "f.bin"), 8u) << "the far file was replaced";
    }
    std::vector<fs::path> left;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        left.push_back(entry.path());
    EXPECT_EQ(left.size(), 3u) << "something was written beside the download directory";
    SetHostToolOptions(MachineOptions{});
    fs::remove_all(directory);
}

TEST(TransferProgress, LrzszMessagesBecomeTheRowsText)
{
    struct Case {
        const char* Output;
        const char* Row;
    };
    const Case cases[] = {
        {"Sending: f.bin\n\rBytes Sent:   9216/ 200000   BPS:98158  ETA 00:00  \r",
         "f.bin  9216/200000 bytes  98158 B/s  [....................]"},
        {"rz waiting to receive.\r   \rReceiving: f.bin\n\rBytes received:  200000/ 200000   "
         "BPS:7636                \r",
         "f.bin  200000/200000 bytes  7636 B/s  [####################]"},
        {"Sending: f.bin\n\rYmodem sectors/kbytes sent:  14/ 1k\r", "f.bin  1024 bytes"},
        {"rx: ready to receive g.bin\r\n", "rx: ready to receive g.bin"},
    };
    for (const Case& c : cases) {
        TransferProgress progress;
        std::string pending;
        ReadTransferProgress(progress, pending, c.Output, std::strlen(c.Output));
        EXPECT_EQ(TransferProgressText(progress, 80), c.Row) << c.Output;
    }
}

}  // namespace
