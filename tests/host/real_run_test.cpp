// The real program on pseudo-terminals: nothing the host program of an exec: line sends is lost
// on the way to the log, paced or not; lines whose far end fails (a serial device whose far end
// goes away, a TCP peer that disconnects, an exec: program that exits) leave the program running
// and answering keys until F10; and every way out (F10, each fatal error a real run can meet,
// every signal that ends the program) gives the user's terminal and the serial device their
// settings back.
// Without the mordak binary beside the tests these tests are skipped.
//
// The test binary doubles as the host program of an exec: line: started with
// MORDAK_RELIABILITY_HOST set, it plays that host and never reaches the tests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/base.h"
#include "files/files.h"
#include "headless/setup_image.h"
#include "tests/support/host_bytes.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/real_run.h"

namespace {

using namespace reliability;

// ---- The host program of an exec: line ---------------------------------------------------------

// The host's side of its terminal in raw mode: a program that sends binary data over a terminal
// switches it so, or the terminal would turn its line feeds into CR LF. `obeyFlowControl` keeps
// IXON, the kernel's XON/XOFF for the program's output.
void RawTerminal(bool obeyFlowControl)
{
    termios t{};
    if (tcgetattr(0, &t) == 0) {
        cfmakeraw(&t);
        if (obeyFlowControl) t.c_iflag |= IXON;
        tcsetattr(0, TCSANOW, &t);
    }
}

void WriteAll(const std::string& bytes)
{
    size_t from = 0;
    while (from < bytes.size()) {
        const ssize_t n = write(1, bytes.data() + from, bytes.size() - from);
        if (n <= 0) _exit(3);
        from += static_cast<size_t>(n);
    }
}

// "send:FILE": sends the file, then waits for its terminal to hang up. "ixon:FILE"
// (`obeyFlowControl`): the same on a terminal that obeys XON/XOFF for it (IXON kept on): the
// kernel stops its writes after an XOFF until an XON.
[[noreturn]] void SendingHost(const std::string& file, bool obeyFlowControl)
{
    RawTerminal(obeyFlowControl);
    WriteAll(ReadWholeFile(file));
    for (;;) pause();
}

[[maybe_unused]] const bool PlaysTheHost = [] {
    const char* role = std::getenv("MORDAK_RELIABILITY_HOST");
    if (role == nullptr) return false;
    const std::string text = role;
    const size_t colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    const std::string rest = text.substr(colon + 1);
    if (kind == "send") SendingHost(rest, false);
    if (kind == "ixon") SendingHost(rest, true);
    _exit(2);
}();

// ---- Helpers ------------------------------------------------------------------------------------

std::string LoggingSetup(uint16_t baudRate = 2400)
{
    SetupRecordFields r;
    r.BaudRate = baudRate;
    r.Logging = 1;
    return SetupFileImage(r);
}

std::string ExecLine(const std::string& role)
{
    return "exec:env MORDAK_RELIABILITY_HOST=" + role + " " + TestBinary().string();
}

// Where the log first differs from what the host sent, and the bytes there.
std::string FirstDifference(const std::string& logged, const std::string& sent)
{
    const size_t at = static_cast<size_t>(
        std::mismatch(logged.begin(), logged.end(), sent.begin(), sent.end()).first -
        logged.begin());
    size_t skipped = 0;
    while (at + skipped < sent.size() &&
           sent.compare(at + skipped, std::string::npos, logged, at, std::string::npos) != 0 &&
           skipped < 64) {
        ++skipped;
    }
    std::string text = "first difference at byte " + std::to_string(at) + " (" +
                       std::to_string(skipped) + " bytes missing there), sent:";
    char hex[4];
    for (size_t i = at; i < at + 8 && i < sent.size(); ++i) {
        std::snprintf(hex, sizeof hex, " %02X", static_cast<uint8_t>(sent[i]));
        text += hex;
    }
    return text;
}

size_t FileSize(const fs::path& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : static_cast<size_t>(size);
}

// F10 ends the run with exit code 0, and the log holds exactly the bytes the host sent.
void ExpectEndsWithTheLogUnchanged(RealRun& run, const std::string& bytes)
{
    run.Type(XtermF10);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Errors();
    const std::string logged = ReadWholeFile(run.Directory() / LogFileName);
    EXPECT_EQ(logged.size(), bytes.size());
    EXPECT_TRUE(logged == bytes) << FirstDifference(logged, bytes) << run.Errors();
}

// The program still answers keys: the File screen opens and closes, and the status line comes
// back.
void ExpectAnswersKeys(RealRun& run)
{
    run.ForgetOutput();
    run.Type(XtermF9);
    EXPECT_TRUE(run.WaitForText("Setup Mode")) << "F9 opens the File screen";
    run.ForgetOutput();
    run.Type(XtermEsc);
    EXPECT_TRUE(run.WaitForText("F10-Exit")) << "Esc gives the terminal back";
}

// After its line has failed the program runs on: it answers keys, takes `typed` for the dead
// line, and F10 ends it with exit code 0 and the user's terminal given back.
void ExpectRunsOnAfterTheLineFailed(RealRun& run, std::string_view typed)
{
    run.Drain(300);
    ExpectAnswersKeys(run);
    run.Type(typed);
    run.Type(XtermF10);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Errors();
    EXPECT_EQ(run.TerminalNow(), run.TerminalBefore());
}

#define SKIP_WITHOUT_MORDAK() \
    if (!RealRun::Available()) GTEST_SKIP() << "no mordak binary beside the tests"

// ---- Nothing lost -------------------------------------------------------------------------------

TEST(RealRunNothingLost, AMebibyteFromAnExecHostReachesTheLogUnchanged)
{
    SKIP_WITHOUT_MORDAK();
    RealRun run;
    const std::string bytes = BytesButBel(size_t{1} << 20, 1984);
    WriteWholeFile(run.Directory() / "data", bytes);
    WriteWholeFile(run.Directory() / SetupFileName, LoggingSetup());
    ASSERT_TRUE(run.Start({"--com1", ExecLine("send:" + (run.Directory() / "data").string())}));
    const fs::path log = run.Directory() / LogFileName;
    EXPECT_TRUE(run.WaitUntil([&] { return FileSize(log) >= bytes.size(); }, 90))
        << FileSize(log) << " bytes logged";
    ExpectEndsWithTheLogUnchanged(run, bytes);
}

// A flood that ends in a signal: the log written out behind the DOS file when the line went idle,
// and what the program's buffer still held, are all there after the exit chain.
TEST(RealRunNothingLost, AFloodEndedBySigtermKeepsEveryReceivedByteInTheLog)
{
    SKIP_WITHOUT_MORDAK();
    RealRun run;
    const std::string bytes = BytesButBel(300'001, 2027);
    WriteWholeFile(run.Directory() / "data", bytes);
    WriteWholeFile(run.Directory() / SetupFileName, LoggingSetup());
    ASSERT_TRUE(run.Start({"--com1", ExecLine("send:" + (run.Directory() / "data").string())}));
    const fs::path log = run.Directory() / LogFileName;
    EXPECT_TRUE(run.WaitUntil([&] { return FileSize(log) >= bytes.size() / 1024 * 1024; }, 90))
        << FileSize(log) << " bytes logged";
    kill(run.Pid(), SIGTERM);
    EXPECT_EQ(run.WaitForExit(), 128 + SIGTERM) << run.Errors();
    const std::string logged = ReadWholeFile(log);
    EXPECT_TRUE(logged == bytes) << FirstDifference(logged, bytes) << run.Errors();
}

TEST(RealRunNothingLost, PacedExecHostObeyingXoffLosesNothingWhileASetupScreenIsOpen)
{
    SKIP_WITHOUT_MORDAK();
    RealRun run;
    const std::string bytes = BytesButBel(32 * 1024, 1984);
    WriteWholeFile(run.Directory() / "data", bytes);
    WriteWholeFile(run.Directory() / SetupFileName, LoggingSetup(38400));
    ASSERT_TRUE(
        run.Start({"--pace", "--com1", ExecLine("ixon:" + (run.Directory() / "data").string())}));
    ASSERT_TRUE(run.WaitForText("F10-Exit"));
    run.ForgetOutput();
    run.Type(XtermF7);
    ASSERT_TRUE(run.WaitForText("Setup Mode"));
    // 38400 bit/s is 3840 bytes a second: in a second and a half the ring passes 768 and the
    // host is held; without the hold the ring would overflow.
    run.Drain(1500);
    run.Type(XtermEsc);
    const fs::path log = run.Directory() / LogFileName;
    EXPECT_TRUE(run.WaitUntil([&] { return FileSize(log) >= bytes.size(); }, 60))
        << FileSize(log) << " bytes logged";
    ExpectEndsWithTheLogUnchanged(run, bytes);
}

// A paced host that ignores the XOFF (its terminal without IXON) overflows the terminal's
// receive buffer behind a setup screen: the bytes dropped are counted beside the PC's screen
// (here in the title), not lost unseen.
TEST(RealRunNothingLost, BytesDroppedPastTheXoffAreCountedBesideTheScreen)
{
    SKIP_WITHOUT_MORDAK();
    RealRun run;
    WriteWholeFile(run.Directory() / SetupFileName, LoggingSetup(9600));
    ASSERT_TRUE(run.Start({"--pace", "--com1", "exec:stty -ixon; yes"}));
    ASSERT_TRUE(run.WaitForText("F10-Exit"));
    run.ForgetOutput();
    run.Type(XtermF7);
    EXPECT_TRUE(run.WaitForText(" received bytes lost: the receive buffer was full"));
    run.Type(XtermEsc);
    run.Type(XtermF10);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Errors();
}

// A paced device or TCP line at 38400 bit/s whose far end obeys XOFF but writes faster than the
// line: a setup screen held open for three seconds loses nothing, since after the XOFF the line
// is not read until XON. `arguments` name the line; with `backlog` the far end has written all
// that its descriptor takes before mordak opens the line.
void PacedLineObeyingXoffLosesNothing(const std::vector<std::string>& arguments,
                                      const std::function<int(RealRun&)>& farEnd,
                                      bool backlog = false)
{
    RealRun run;
    const std::string bytes = BytesButBel(32 * 1024, 1984);
    WriteWholeFile(run.Directory() / SetupFileName, LoggingSetup(38400));
    std::optional<ObeyingFarEnd> far;
    if (backlog) {
        far.emplace(farEnd(run), bytes);
        far->Pump();
    }
    ASSERT_TRUE(run.Start(arguments));
    if (!far) far.emplace(farEnd(run), bytes);
    ASSERT_GE(far->Fd(), 0);
    const auto pumpUntil = [&](const std::function<bool()>& holds, int seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!holds() && std::chrono::steady_clock::now() < until) {
            far->Pump();
            run.Drain(5);
        }
        return holds();
    };
    ASSERT_TRUE(run.WaitForText("F10-Exit"));
    run.ForgetOutput();
    run.Type(XtermF7);
    ASSERT_TRUE(pumpUntil(
        [&] { return RealRun::Drawn(run.Output()).find("Setup Mode") != std::string::npos; }, 30));
    const auto held = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    pumpUntil([&] { return std::chrono::steady_clock::now() >= held; }, 4);
    run.Type(XtermEsc);
    const fs::path log = run.Directory() / LogFileName;
    EXPECT_TRUE(pumpUntil([&] { return far->Done() && FileSize(log) >= bytes.size(); }, 60))
        << FileSize(log) << " bytes logged" << (far->Done() ? "" : "; the far end is not done")
        << (run.Output().find("received bytes lost") != std::string::npos
                ? "; the terminal counted received bytes lost"
                : "");
    ExpectEndsWithTheLogUnchanged(run, bytes);
}

TEST(RealRunNothingLost, PacedDeviceObeyingXoffLosesNothingWhileASetupScreenIsOpen)
{
    SKIP_WITHOUT_MORDAK();
    FakeSerialDevice device;
    ASSERT_FALSE(device.Path().empty());
    PacedLineObeyingXoffLosesNothing({"--pace", "--com1", device.Path()},
                                     [&](RealRun&) { return device.FarEnd(); });
}

// A serial device is paced without --pace, on the host's side too: what a board printed before
// mordak opened its device, and what it goes on printing, waits in the kernel after the XOFF
// instead of overflowing the terminal's receive buffer.
TEST(RealRunNothingLost, DeviceWithABacklogObeyingXoffLosesNothingWhileASetupScreenIsOpen)
{
    SKIP_WITHOUT_MORDAK();
    FakeSerialDevice device;
    ASSERT_FALSE(device.Path().empty());
    device.MakeRaw();
    PacedLineObeyingXoffLosesNothing(
        {"--com1", device.Path()}, [&](RealRun&) { return device.FarEnd(); }, true);
}

// The same at a host speed of the device's own, three times the UART's: paced at 115200 bit/s
// on both sides, the bytes on their way when the XOFF goes out still fit the ring.
TEST(RealRunNothingLost, DeviceAtAHostSpeedWithABacklogLosesNothingWhileASetupScreenIsOpen)
{
    SKIP_WITHOUT_MORDAK();
    FakeSerialDevice device;
    ASSERT_FALSE(device.Path().empty());
    device.MakeRaw();
    PacedLineObeyingXoffLosesNothing(
        {"--com1", device.Path(), "--com1-speed", "115200"},
        [&](RealRun&) { return device.FarEnd(); }, true);
}

TEST(RealRunNothingLost, PacedTcpPeerObeyingXoffLosesNothingWhileASetupScreenIsOpen)
{
    SKIP_WITHOUT_MORDAK();
    const LoopbackListener listener;
    ASSERT_NE(listener.Port, 0);
    int peer = -1;
    PacedLineObeyingXoffLosesNothing(
        {"--pace", "--com1", "tcp:127.0.0.1:" + std::to_string(listener.Port)}, [&](RealRun& run) {
            run.WaitUntil([&] { return (peer = listener.Accept(0)) >= 0; });
            if (peer >= 0) fcntl(peer, F_SETFL, fcntl(peer, F_GETFL) | O_NONBLOCK);
            return peer;
        });
    if (peer >= 0) close(peer);
}

// ---- A paste ------------------------------------------------------------------------------------

// Lines of text as a paste brings them.
std::string PastedLines(size_t size)
{
    std::string paste;
    for (int i = 0; paste.size() < size; ++i) paste += "pasted line " + std::to_string(i) + "\r";
    return paste;
}

// A paced line at 9600 bit/s whose program reads what it is sent: a paste of 100 KiB needs
// more than 100 s on it.
bool StartBehindASlowLine(RealRun& run)
{
    SetupRecordFields r;
    r.BaudRate = 9600;
    WriteWholeFile(run.Directory() / SetupFileName, SetupFileImage(r));
    return run.Start({"--pace", "--com1", "exec:stty raw -echo; exec cat > /dev/null"}) &&
           run.WaitForText("F10-Exit");
}

// F10 typed after the paste goes ahead of it and ends MORDAK long before the line could have
// taken the paste.
TEST(RealRunPaste, F10EndsMordakWhileAPasteWaitsForTheLine)
{
    SKIP_WITHOUT_MORDAK();
    RealRun run;
    ASSERT_TRUE(StartBehindASlowLine(run));
    run.Type(PastedLines(100 * 1024));
    run.Type(XtermF10);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Errors();
}

// A paste larger than the host's key queue (a mebibyte of keys) is not read whole into memory:
// the rest waits in the user's terminal until the line has taken what is queued.
TEST(RealRunPaste, APasteBeyondTheKeyQueueWaitsInTheUsersTerminal)
{
    SKIP_WITHOUT_MORDAK();
    RealRun run;
    ASSERT_TRUE(StartBehindASlowLine(run));
    const std::string paste = PastedLines(4 * 1024 * 1024);
    size_t typed = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    while (typed < paste.size() &&
           std::chrono::steady_clock::now() - lastProgress < std::chrono::seconds(2)) {
        const size_t now = run.TypeWithoutWaiting(std::string_view(paste).substr(typed));
        if (now > 0) lastProgress = std::chrono::steady_clock::now();
        typed += now;
        run.Drain(10);
    }
    EXPECT_LT(typed, paste.size() / 2) << "read into the queue";
    kill(run.Pid(), SIGTERM);
    EXPECT_EQ(run.WaitForExit(), 128 + SIGTERM) << run.Errors();
}

// ---- Lines that fail ----------------------------------------------------------------------------

TEST(LinesThatFail, SerialDeviceWhoseFarEndGoesAway)
{
    SKIP_WITHOUT_MORDAK();
    FakeSerialDevice device;
    ASSERT_FALSE(device.Path().empty());
    RealRun run;
    ASSERT_TRUE(run.Start({"--com1", device.Path()}));
    ASSERT_TRUE(run.WaitForText("F10-Exit"));
    run.Type("a");
    EXPECT_TRUE(run.WaitUntil([&] { return device.Received().find('a') != std::string::npos; }))
        << "a key reaches the line";
    device.CloseFarEnd();
    ExpectRunsOnAfterTheLineFailed(run, "b");
}

TEST(LinesThatFail, TcpPeerThatDisconnects)
{
    SKIP_WITHOUT_MORDAK();
    const LoopbackListener listener;
    ASSERT_NE(listener.Port, 0);
    RealRun run;
    ASSERT_TRUE(run.Start({"--com1", "tcp:127.0.0.1:" + std::to_string(listener.Port)}));
    int peer = -1;
    ASSERT_TRUE(run.WaitUntil([&] { return (peer = listener.Accept(0)) >= 0; }));
    ASSERT_TRUE(run.WaitForText("F10-Exit"));
    ASSERT_EQ(write(peer, "from the peer", 13), 13);
    EXPECT_TRUE(run.WaitForText("from the peer"));
    close(peer);
    ExpectRunsOnAfterTheLineFailed(run, "typed after the peer left");
}

TEST(LinesThatFail, ExecProgramThatExits)
{
    SKIP_WITHOUT_MORDAK();
    RealRun run;
    ASSERT_TRUE(run.Start({"--com1", "exec:echo the program ran"}));
    ASSERT_TRUE(run.WaitForText("the program ran"));
    ExpectRunsOnAfterTheLineFailed(run, "typed after the program ended\r");
}

// ---- What failed is what is reported
// -------------------------------------------------------------

// A process with few descriptors to spare (ulimit -n of 4 to 8) either starts or, where it
// cannot read the terminal's description, says that it ran out of descriptors, never blaming
// the terminal type; with the smallest limits it does run out.
TEST(RealRunStart, OutOfDescriptorsIsReportedAsSuch)
{
    SKIP_WITHOUT_MORDAK();
    int ranOut = 0;
    for (rlim_t limit = 4; limit <= 8; ++limit) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        RealRun run;
        run.LimitDescriptors(limit);
        ASSERT_TRUE(run.Start({"--com1", "none"}));
        if (run.WaitUntil([&] {
                return run.Output().find("F10-Exit") != std::string::npos || !run.Errors().empty();
            })) {
            if (run.Errors().empty()) run.Type(XtermF10);
        }
        const int exitCode = run.WaitForExit();
        EXPECT_EQ(run.Errors().find("is TERM set"), std::string::npos) << run.Errors();
        EXPECT_EQ(run.Errors().find("no description"), std::string::npos) << run.Errors();
        if (exitCode == 2) {
            EXPECT_NE(run.Errors().find("Too many open files"), std::string::npos) << run.Errors();
            ++ranOut;
        } else {
            EXPECT_EQ(exitCode, 0) << run.Errors();
        }
        EXPECT_EQ(run.TerminalNow(), run.TerminalBefore());
    }
    EXPECT_GT(ranOut, 0);
}

// Without a descriptor for the pipe that signals wake MORDAK through, it would not end on a
// signal while idle: it refuses to start, saying why.
TEST(RealRunStart, NoDescriptorForTheSignalPipeIsRefused)
{
    SKIP_WITHOUT_MORDAK();
    RealRun run;
    run.LimitDescriptors(4);  // the standard three and one more: a pipe needs two
    ASSERT_TRUE(run.Start({"--com1", "none"}));
    EXPECT_EQ(run.WaitForExit(), 2);
    EXPECT_NE(run.Errors().find("signals wake MORDAK through: Too many open files"),
              std::string::npos)
        << run.Errors();
}

// ---- Signals that come together, a stop that does not happen -----------------------------------

// Ending signals that are pending together (sent while MORDAK was stopped) end it with the code
// of the first one delivered, the lowest, not with that of the last.
TEST(RealRunSignals, OfEndingSignalsPendingTogetherTheFirstDeliveredGivesTheExitCode)
{
    SKIP_WITHOUT_MORDAK();
    RealRun run;
    ASSERT_TRUE(run.Start({"--com1", "none"}));
    ASSERT_TRUE(run.WaitForText("F10-Exit"));
    kill(run.Pid(), SIGSTOP);
    for (const int signal : {SIGHUP, SIGUSR1, SIGTERM, SIGUSR2}) kill(run.Pid(), signal);
    kill(run.Pid(), SIGCONT);
    EXPECT_EQ(run.WaitForExit(), 128 + SIGHUP) << run.Errors();
}

// MORDAK leads a process group of its own here, which no shell looks after: the kernel drops a
// stop by SIGTSTP. The terminal given back for the stop is taken over again at once, keypad
// mode included, without waiting for a SIGCONT that never comes.
TEST(RealRunSignals, ASigtstpThatCannotStopGivesTheKeypadModeBack)
{
    SKIP_WITHOUT_MORDAK();
    RealRun run;
    ASSERT_TRUE(run.Start({"--com1", "none"}));
    ASSERT_TRUE(run.WaitForText("F10-Exit"));
    run.ForgetOutput();
    kill(run.Pid(), SIGTSTP);
    constexpr std::string_view KeypadOff = "\x1b[?1l\x1b>";  // xterm's rmkx and smkx
    constexpr std::string_view KeypadOn = "\x1b[?1h\x1b=";
    ASSERT_TRUE(run.WaitUntil([&] { return run.Output().find(KeypadOff) != std::string::npos; }))
        << "the terminal given back";
    EXPECT_TRUE(run.WaitUntil([&] {
        const size_t off = run.Output().rfind(KeypadOff);
        return run.Output().find(KeypadOn, off) != std::string::npos;
    })) << "and taken again";
    run.Type(XtermF10);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Errors();
}

// ---- Nothing of the session outlives MORDAK
// ------------------------------------------------------

// Whether the process is gone: no longer there, or ended and waiting for its new parent to
// reap it.
bool ProcessGone(pid_t pid)
{
    const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return stat.empty() || close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
}

// An exec: program that ignores SIGHUP, with a process in its group that ignores it too: after
// F10 (or a signal) both are gone, not left running without MORDAK; so is the process in the
// group when the program itself ended first.
TEST(RealRunExit, TheExecProgramAndItsGroupDoNotOutliveMordak)
{
    SKIP_WITHOUT_MORDAK();
    for (const bool programEnds : {false, true})
        for (const int signal : {0, SIGTERM}) {
            SCOPED_TRACE(std::string(signal == 0 ? "F10" : "SIGTERM") +
                         (programEnds ? ", the program ended first" : ""));
            RealRun run;
            const fs::path directory = run.Directory();
            ASSERT_TRUE(
                run.Start({"--com1", "exec:trap '' HUP; sleep 1000 & echo $! > " +
                                         (directory / "background").string() + "; echo $$ > " +
                                         (directory / "program").string() + "; echo started; " +
                                         (programEnds ? "exit 0" : "exec sleep 1001")}));
            ASSERT_TRUE(run.WaitForText("started"));
            const pid_t program = std::stoi(ReadWholeFile(directory / "program"));
            const pid_t background = std::stoi(ReadWholeFile(directory / "background"));
            if (programEnds) {
                ASSERT_TRUE(run.WaitUntil([&] { return ProcessGone(program); }, 10));
                run.Drain(200);  // its end noticed
            } else {
                ASSERT_FALSE(ProcessGone(program));
            }
            ASSERT_FALSE(ProcessGone(background));
            if (signal == 0) {
                run.Type(XtermF10);
            } else {
                kill(run.Pid(), signal);
            }
            EXPECT_EQ(run.WaitForExit(), signal == 0 ? 0 : 128 + signal) << run.Errors();
            EXPECT_TRUE(run.WaitUntil([&] { return ProcessGone(program); }, 10)) << "the program";
            EXPECT_TRUE(run.WaitUntil([&] { return ProcessGone(background); }, 10)) << "its group";
            if (!ProcessGone(program)) kill(program, SIGKILL);
            if (!ProcessGone(background)) kill(background, SIGKILL);
        }
}

// ---- Every way out restores ---------------------------------------------------------------------

struct WayOut {
    const char* Name;
    std::function<void(RealRun&)> Prepare;  // files in the directory before the start
    std::function<void(RealRun&)> Leave;
    int ExitCode;
    std::string_view Message;  // on standard error
};

void PrintTo(const WayOut& w, std::ostream* os)
{
    *os << w.Name;
}

void NoFiles(RealRun&) {}

void Signal(int number, RealRun& run)
{
    ASSERT_TRUE(run.WaitForText("F10-Exit"));
    kill(run.Pid(), number);
}

const std::vector<WayOut> WaysOut = {
    {"F10", NoFiles,
     [](RealRun& run) {
         ASSERT_TRUE(run.WaitForText("F10-Exit"));
         run.Type(XtermF10);
     },
     0, ""},
    {"Sigterm", NoFiles, [](RealRun& run) { Signal(SIGTERM, run); }, 128 + SIGTERM, ""},
    {"Sighup", NoFiles, [](RealRun& run) { Signal(SIGHUP, run); }, 128 + SIGHUP, ""},
    {"Sigint", NoFiles, [](RealRun& run) { Signal(SIGINT, run); }, 128 + SIGINT, ""},
    {"FatalPortThree",
     [](RealRun& run) {
         SetupRecordFields r;
         r.ComPort = 3;
         WriteWholeFile(run.Directory() / SetupFileName, SetupFileImage(r));
     },
     [](RealRun&) {}, 1, FatalCouldNotOpenComPort},
    {"FatalSetupFileTooShort",
     [](RealRun& run) {
         WriteWholeFile(run.Directory() / SetupFileName, LoggingSetup().substr(0, 25));
     },
     [](RealRun&) {}, 1, FatalSetupFileRead},
    {"FatalLogCannotBeOpened",
     [](RealRun& run) {
         WriteWholeFile(run.Directory() / SetupFileName, LoggingSetup());
         fs::create_directory(run.Directory() / LogFileName);
     },
     [](RealRun&) {}, 1, FatalLogFileOpen},
};

class EveryWayOut : public ::testing::TestWithParam<WayOut> {};

TEST_P(EveryWayOut, GivesTheTerminalAndTheDeviceTheirSettingsBack)
{
    SKIP_WITHOUT_MORDAK();
    const WayOut& way = GetParam();
    FakeSerialDevice device;
    ASSERT_FALSE(device.Path().empty());
    RealRun run;
    way.Prepare(run);
    ASSERT_TRUE(run.Start({"--com1", device.Path()}));
    way.Leave(run);
    EXPECT_EQ(run.WaitForExit(), way.ExitCode) << run.Errors();
    EXPECT_EQ(run.TerminalNow(), run.TerminalBefore()) << "the user's terminal";
    EXPECT_EQ(device.SettingsNow(), device.SettingsBefore()) << "the serial device";
    if (!way.Message.empty()) {
        EXPECT_NE(run.Errors().find(std::string(way.Message)), std::string::npos) << run.Errors();
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, EveryWayOut, testing::ValuesIn(WaysOut),
                         [](const auto& info) { return std::string(info.param.Name); });

// Every signal that ends the program, beyond the three above, goes the same way: exit code 128 +
// its number, the terminal and the device given back, and the log holding what came before it.
struct EndingSignal {
    const char* Name;
    int Number;
};

void PrintTo(const EndingSignal& s, std::ostream* os)
{
    *os << s.Name;
}

const EndingSignal EndingSignals[] = {
    {"Sigquit", SIGQUIT},     {"Sigusr1", SIGUSR1},   {"Sigusr2", SIGUSR2},   {"Sigalrm", SIGALRM},
    {"Sigvtalrm", SIGVTALRM}, {"Sigprof", SIGPROF},   {"Sigxcpu", SIGXCPU},   {"Sigpwr", SIGPWR},
    {"Sigio", SIGIO},         {"Sigrtmin", SIGRTMIN}, {"Sigrtmax", SIGRTMAX},
};

class EverySignalThatEnds : public ::testing::TestWithParam<EndingSignal> {};

TEST_P(EverySignalThatEnds, RestoresTheTerminalAndTheDeviceAndKeepsTheLog)
{
    SKIP_WITHOUT_MORDAK();
    FakeSerialDevice device;
    ASSERT_FALSE(device.Path().empty());
    RealRun run;
    WriteWholeFile(run.Directory() / SetupFileName, LoggingSetup());
    ASSERT_TRUE(run.Start({"--com1", device.Path()}));
    ASSERT_TRUE(run.WaitForText("F10-Exit"));
    device.Send("before the signal");
    ASSERT_TRUE(run.WaitForText("before the signal"));
    kill(run.Pid(), GetParam().Number);
    EXPECT_EQ(run.WaitForExit(), 128 + GetParam().Number) << run.Errors();
    EXPECT_EQ(run.TerminalNow(), run.TerminalBefore()) << "the user's terminal";
    EXPECT_EQ(device.SettingsNow(), device.SettingsBefore()) << "the serial device";
    EXPECT_EQ(ReadWholeFile(run.Directory() / LogFileName), "before the signal");
}

INSTANTIATE_TEST_SUITE_P(Signals, EverySignalThatEnds, testing::ValuesIn(EndingSignals),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
