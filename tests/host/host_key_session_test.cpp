// The host key as a user meets it: mordak in a tmux pane of a private tmux server on a local
// shell, with the distribution's lrzsz on the far end (in that shell, or behind ser2net in front
// of a pseudo-terminal pair made by socat). The menu and its prompts are typed as keys; files
// are compared byte for byte. Waits are polls with a bounded total time. Skipped without tmux,
// the binary, or lrzsz (and socat and ser2net for their runs).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_listener.h"
#include "tests/support/real_run.h"

namespace {

namespace fs = std::filesystem;
using reliability::BesideTheTests;
using reliability::Output;
using reliability::Quoted;
using reliability::ReadWholeFile;
using reliability::WriteWholeFile;
constexpr int PatienceSeconds = 60;

bool Installed(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string AllByteValues(int times)
{
    std::string bytes;
    for (int t = 0; t < times; ++t) {
        for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    }
    return bytes;
}

std::string RandomBytes(size_t count)
{
    std::mt19937 random(24);
    std::string bytes(count, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    return bytes;
}

// A private tmux server with one pane of 80 columns that runs mordak with `arguments` in the
// test's directory, COM1 a /bin/sh with the prompt "prompt> " unless the arguments say.
class HostKeySession : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Installed("tmux")) GTEST_SKIP() << "no tmux";
        if (!Installed("sz") || !Installed("rz")) GTEST_SKIP() << "no lrzsz";
        if (!fs::exists(BesideTheTests("mordak"))) GTEST_SKIP() << "no mordak binary";
        char pattern[] = "/tmp/mordak-host-key-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        fs::create_directory(directory_ / "far");
        fs::create_directory(directory_ / "down");
    }

    void TearDown() override
    {
        if (started_) Tmux("kill-server");
        if (!directory_.empty()) fs::remove_all(directory_);
    }

    void Start(const std::string& arguments, int rows = 25,
               const std::string& line = "\"exec:env PS1='prompt> ' /bin/sh\"")
    {
        std::ofstream(directory_ / "session")
            << "cd " << Quoted(directory_.string()) << "\nexport LANG=C.UTF-8\nstty -g > before\n"
            << Quoted(BesideTheTests("mordak").string()) << " --download-dir down --com1 " << line
            << " " << arguments
            << "\ncode=$?\nstty -g > after\necho \"EXIT=$code\"\nexec sleep 600\n";
        Tmux("new-session -d -s mordak -x 80 -y " + std::to_string(rows) + " " +
             Quoted("sh " + (directory_ / "session").string()) + " \\; set-option -g status off");
        started_ = true;
        ASSERT_TRUE(WaitFor("F10-Exit")) << Screen();
    }

    std::string Tmux(const std::string& arguments)
    {
        return Output("tmux -S " + Quoted((directory_ / "tmux").string()) + " -f /dev/null " +
                      arguments + " 2>&1");
    }
    std::string Screen() { return Tmux("capture-pane -p -t mordak"); }
    // Every cell with its colours, for comparing pictures.
    std::string Picture() { return Tmux("capture-pane -p -e -N -t mordak"); }
    void Keys(const std::string& keys) { Tmux("send-keys -t mordak " + keys); }
    void Type(const std::string& text) { Tmux("send-keys -t mordak -l " + Quoted(text)); }
    // A command typed into the far shell, its prompt waited for.
    void Command(const std::string& command)
    {
        Type(command);
        Keys("Enter");
    }

    // The far shell's screen cleared, so that what a far program says next is found only then.
    void ClearFarScreen()
    {
        Command("clear");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(PatienceSeconds);
        while (std::chrono::steady_clock::now() < until &&
               Screen().find("receive") != std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    bool WaitFor(const std::string& text, int seconds = PatienceSeconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (Screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool WaitForPicture(const std::string& picture)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(PatienceSeconds);
        while (std::chrono::steady_clock::now() < until) {
            if (Picture() == picture) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The host key's menu, then `keys` for it.
    void Menu(const std::string& keys)
    {
        Keys("F12");
        ASSERT_TRUE(WaitFor("l Long break")) << Screen();
        Keys(keys);
    }
    // A path typed at a prompt of the host's row, and Enter.
    void Answer(const std::string& prompt, const std::string& text)
    {
        ASSERT_TRUE(WaitFor(prompt)) << Screen();
        Type(text);
        Keys("Enter");
    }
    // The far shell is there and answers (Ctrl+U first: what a far receiver said after its
    // sender had gone may have reached the shell's line).
    void FarShellAnswers(const std::string& word)
    {
        Keys("C-u");
        Command("echo " + word + "-$((6*7))");
        EXPECT_TRUE(WaitFor(word + "-42")) << Screen();
    }

    // A far receiver, `program` in far/, whose standard input is a pipe from a relay that puts the
    // terminal in raw mode and pauses `pauseSeconds` after each read (a `stty sane` after it
    // gives the shell its terminal back). lrzsz's receivers empty their terminal's input right
    // after each answer they send; on a pseudo-terminal, where the sender's next block comes
    // back at once, a receiver that a loaded machine runs again only a moment later loses that
    // block, and the transfer waits for its timeouts or fails. A pipe is never emptied.
    void WriteReceiverRelay(const std::string& name, const std::string& program,
                            double pauseSeconds)
    {
        const std::string relay = R"(import os, subprocess, threading, time, tty
tty.setraw(0)
receiver = subprocess.Popen("PROGRAM".split(), stdin=subprocess.PIPE, stdout=1)
def back():
    receiver.wait()
    os._exit(0)
threading.Thread(target=back, daemon=True).start()
while True:
    data = os.read(0, 512)
    if not data:
        break
    receiver.stdin.write(data)
    receiver.stdin.flush()
    time.sleep(PAUSE)
)";
        std::string text = relay;
        text.replace(text.find("PROGRAM"), 7, program);
        text.replace(text.find("PAUSE"), 5, std::to_string(pauseSeconds));
        std::ofstream(directory_ / "far" / name) << text;
    }

    fs::path directory_;
    bool started_ = false;
};

TEST_F(HostKeySession, MenuShowsOverThePictureOrBelowItAndEscBringsThePictureBackExactly)
{
    for (const int rows : {25, 26}) {
        Start("", rows);
        Command("echo hello");
        ASSERT_TRUE(WaitFor("\nhello\n")) << Screen();
        ASSERT_TRUE(WaitFor("hello\nprompt>")) << Screen();
        const std::string before = Picture();
        Keys("F12");
        ASSERT_TRUE(WaitFor("b Break  l Long break  s Send  r Receive  p Run")) << Screen();
        // Below a 25-row PC screen where there is a row for it, over the PC's last row otherwise;
        // the rows above it are the PC's as they were.
        std::vector<std::string> shown;
        std::istringstream open(Picture());
        for (std::string row; std::getline(open, row);) shown.push_back(row);
        ASSERT_GE(shown.size(), 25u);
        EXPECT_NE(shown[rows == 26 ? 25 : 24].find("l Long break"), std::string::npos);
        std::string above;
        for (size_t i = 0; i < 24; ++i) above += shown[i] + "\n";
        EXPECT_EQ(before.rfind(above, 0), 0u) << "the PC's picture changed under the menu";
        Keys("x");  // no item: the menu stays
        Keys("Escape");
        EXPECT_TRUE(WaitForPicture(before)) << Picture();
        // Nothing of the host key or the keys after it reached the far shell.
        FarShellAnswers("after");
        Tmux("kill-server");
        started_ = false;
    }
}

TEST_F(HostKeySession, ChosenHostKeyQuitsAsF10AndBreakSaysAnExecLineHasNone)
{
    Start("--host-key 'Ctrl+]'");
    Keys("F12");  // not the host key now: nothing happens
    FarShellAnswers("f12");
    Keys("C-]");
    ASSERT_TRUE(WaitFor("l Long break")) << Screen();
    Keys("b");
    EXPECT_TRUE(WaitFor("No break: a program's line (exec:) has no break")) << Screen();
    Keys("C-]");
    ASSERT_TRUE(WaitFor("l Long break")) << Screen();
    Keys("q");
    ASSERT_TRUE(WaitFor("EXIT=0")) << Screen();
    EXPECT_EQ(ReadWholeFile(directory_ / "before"), ReadWholeFile(directory_ / "after"));
}

TEST_F(HostKeySession, FilesSentToTheFarReceiverArriveByteForByte)
{
    struct Case {
        const char* Name;
        std::string Bytes;
        const char* Protocol;  // the menu's key
        const char* Receiver;
    };
    const Case cases[] = {
        {"empty.bin", "", "z", "rz"},
        {"one.bin", "\xFF", "z", "rz"},
        {"values.bin", AllByteValues(8), "z", "rz"},
        {"random.bin", RandomBytes(1 << 20), "z", "rz"},
    };
    Start("");
    Command("cd far");
    for (const Case& c : cases) {
        WriteWholeFile(directory_ / c.Name, c.Bytes);
        ClearFarScreen();
        Command(c.Receiver);
        ASSERT_TRUE(WaitFor("waiting to receive")) << Screen();
        Menu("s");
        ASSERT_TRUE(WaitFor("Send with:")) << Screen();
        Keys(c.Protocol);
        Answer("File to send:", c.Name);
        EXPECT_TRUE(WaitFor(std::string("Sending ") + c.Name)) << Screen();
        EXPECT_TRUE(WaitFor(": done")) << Screen();
        EXPECT_TRUE(ReadWholeFile(directory_ / "far" / c.Name) == c.Bytes) << c.Name;
        FarShellAnswers(std::string(c.Name, 3));
    }
}

TEST_F(HostKeySession, XmodemSentWithCrc)
{
    if (!Installed("python3")) GTEST_SKIP() << "no python3 for the receiver's relay";
    Start("");
    Command("cd far");
    // XMODEM carries no name and fills its last block with SUB (1Ah). Its receiver asks the
    // sender to start: the far one starts once the sender waits (the test says when).
    const std::string bytes = AllByteValues(3) + "tail";
    WriteWholeFile(directory_ / "x.bin", bytes);
    WriteReceiverRelay("relay-rx", "rx -c x1.bin", 0);
    Command("while [ ! -e go ]; do sleep 0.1; done; python3 relay-rx; stty sane");
    ASSERT_TRUE(WaitFor("relay-rx; stty sane\n")) << Screen();
    Menu("s");
    Keys("x");
    Answer("File to send:", "x.bin");
    // The sender says when it waits: what came before that it does not read.
    ASSERT_TRUE(WaitFor("Give your local XMODEM receive command now")) << Screen();
    WriteWholeFile(directory_ / "far" / "go", "");
    EXPECT_TRUE(WaitFor(": done")) << Screen();
    const std::string got = ReadWholeFile(directory_ / "far" / "x1.bin");
    EXPECT_EQ(got.substr(0, bytes.size()), bytes);
    EXPECT_EQ(got.size() % 128, 0u);
    FarShellAnswers("x");
}

TEST_F(HostKeySession, FarSenderIsOfferedAcceptedOrRefusedAndTheMenuReceivesToo)
{
    Start("");
    const std::string bytes = RandomBytes(300'000);
    WriteWholeFile(directory_ / "far" / "offered.bin", bytes);
    WriteWholeFile(directory_ / "far" / "refused.bin", bytes);
    Command("cd far");
    Command("sz offered.bin");
    // On 80 columns the offer shows its keys whole.
    ASSERT_TRUE(
        WaitFor("The far end sends a file with ZMODEM: Enter or r receives, other keys "
                "refuse"))
        << Screen();
    Keys("Enter");
    EXPECT_TRUE(WaitFor(": done")) << Screen();
    EXPECT_TRUE(ReadWholeFile(directory_ / "down" / "offered.bin") == bytes);
    FarShellAnswers("accepted");
    // Refused: the sender is stopped and not offered again; the shell goes on.
    Command("sz refused.bin");
    ASSERT_TRUE(WaitFor("The far end sends a file with ZMODEM")) << Screen();
    Keys("n");
    FarShellAnswers("refused");
    EXPECT_EQ(Screen().find("The far end sends"), std::string::npos) << Screen();
    EXPECT_FALSE(fs::exists(directory_ / "down" / "refused.bin"));
    // lrzsz's YMODEM sender starts as a ZMODEM one does, and the receiver offered takes it.
    WriteWholeFile(directory_ / "far" / "y.bin", AllByteValues(4));
    Command("sb y.bin");
    ASSERT_TRUE(WaitFor("The far end sends a file with ZMODEM")) << Screen();
    Keys("Enter");
    EXPECT_TRUE(WaitFor(": done")) << Screen();
    EXPECT_TRUE(ReadWholeFile(directory_ / "down" / "y.bin") == AllByteValues(4));
    FarShellAnswers("ymodem");
    // XMODEM carries no name: the menu receives it, with CRC and with checksums, after the far
    // sender has started.
    for (const char* item : {"c", "x"}) {
        ClearFarScreen();
        Command("sx y.bin");
        ASSERT_TRUE(WaitFor("Give your local XMODEM")) << Screen();
        Menu("r");
        Keys(item);
        Answer("Save as", std::string("x-") + item + ".bin");
        EXPECT_TRUE(WaitFor(": done")) << Screen();
        const std::string got =
            ReadWholeFile(directory_ / "down" / (std::string("x-") + item + ".bin"));
        EXPECT_EQ(got.substr(0, 1024), AllByteValues(4)) << item;
        FarShellAnswers(std::string("xmodem") + item);
    }
}

TEST_F(HostKeySession, TransferStoppedHalfWayLeavesTheFarShellUsable)
{
    if (!Installed("python3")) GTEST_SKIP() << "no python3 for the slow receiver";
    // The far receiver reads slowly (about 20 KiB a second).
    WriteReceiverRelay("slow-rz", "rz", 0.025);
    WriteWholeFile(directory_ / "big.bin", RandomBytes(1 << 20));
    Start("");
    Command("cd far");
    Command("python3 slow-rz; stty sane");
    ASSERT_TRUE(WaitFor("waiting to receive")) << Screen();
    Menu("s");
    Keys("z");
    Answer("File to send:", "big.bin");
    ASSERT_TRUE(WaitFor("/1048576 bytes")) << Screen();
    Keys("F12");
    EXPECT_TRUE(WaitFor("Sending big.bin (ZMODEM): stopped")) << Screen();
    // The far receiver takes the CANs after what it has still to read, and ends.
    ASSERT_TRUE(WaitFor("big.bin removed.\nprompt>")) << Screen();
    FarShellAnswers("stopped");
    EXPECT_LT(fs::exists(directory_ / "far" / "big.bin")
                  ? fs::file_size(directory_ / "far" / "big.bin")
                  : 0,
              uint64_t{1} << 20);
}

TEST_F(HostKeySession, RunAProgramOnTheLine)
{
    Start("");
    Command("read answer; echo \"got:$answer\"");
    Menu("p");
    Answer("Run on the line:", "printf 'forty-two\\r'; echo progress >&2; sleep 1");
    EXPECT_TRUE(WaitFor("progress")) << Screen();
    EXPECT_TRUE(WaitFor(": done")) << Screen();
    EXPECT_TRUE(WaitFor("got:forty-two")) << Screen();
}

// A slow paste goes out while the PC runs, a character at a time, its line ends as Enter sends
// them (the far terminal makes CR a new line again).
TEST_F(HostKeySession, SlowPasteArrivesWholeWithItsLineEnds)
{
    WriteWholeFile(directory_ / "paste.txt", "one\ntwo\r\nthree\n");
    Start("");
    Command("cat > far/pasted");
    Menu("t");
    Answer("File to paste slowly:", "paste.txt");
    Answer("Pause after each character and each line, ms:", "");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(PatienceSeconds);
    while (std::chrono::steady_clock::now() < until &&
           ReadWholeFile(directory_ / "far" / "pasted") != "one\ntwo\nthree\n")
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadWholeFile(directory_ / "far" / "pasted"), "one\ntwo\nthree\n");
    Keys("C-d");
    FarShellAnswers("pasted");
}

// lrzsz on the far end of a pseudo-terminal pair, behind ser2net's plain TCP and RFC 2217
// accepters: the file goes through both and comes back.
TEST_F(HostKeySession, ThroughSer2netBothWays)
{
    std::string ser2net;
    for (const char* path : {"/usr/sbin/ser2net", "/usr/bin/ser2net"}) {
        if (access(path, X_OK) == 0) ser2net = path;
    }
    if (ser2net.empty() || !Installed("socat")) GTEST_SKIP() << "no ser2net or socat";
    for (const char* accepter : {"tcp", "telnet(rfc2217),tcp"}) {
        const fs::path device = directory_ / "device";
        const fs::path far = directory_ / "far-end";
        const pid_t pair = fork();
        if (pair == 0) {
            execlp("socat", "socat", ("pty,rawer,link=" + device.string()).c_str(),
                   ("pty,rawer,link=" + far.string()).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 500 && !(fs::exists(device) && fs::exists(far)); ++i) usleep(10'000);
        uint16_t port = 0;
        {
            LoopbackListener probe;
            port = probe.Port;
        }
        const std::string config = std::string("connection: &c#  accepter: ") + accepter +
                                   ",127.0.0.1," + std::to_string(port) +
                                   "#  connector: serialdev," + device.string() + ",9600n81,local";
        const pid_t server = fork();
        if (server == 0) {
            execl(ser2net.c_str(), "ser2net", "-n", "-u", "-Y", config.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::string bytes = RandomBytes(200'000) + AllByteValues(2);
        WriteWholeFile(directory_ / "sent.bin", bytes);
        WriteWholeFile(directory_ / "far" / "back.bin", bytes);
        const std::string kind =
            std::string(accepter) == "tcp" ? "tcp:127.0.0.1:" : "rfc2217:127.0.0.1:";
        Start("", 25, kind + std::to_string(port));
        // A break: the remote port's server is asked for one; a plain connection has none.
        Menu("b");
        EXPECT_TRUE(WaitFor(kind == "tcp:127.0.0.1:" ? "No break: a tcp: connection has no break"
                                                     : "Break sent"))
            << accepter << "\n"
            << Screen();
        // The far end: rz, then sz, on the pseudo-terminal's other side.
        const pid_t receiver = fork();
        if (receiver == 0) {
            const std::string run = "cd " + Quoted((directory_ / "far").string()) + " && rz <" +
                                    Quoted(far.string()) + " >" + Quoted(far.string()) +
                                    " 2>/dev/null && sz back.bin <" + Quoted(far.string()) + " >" +
                                    Quoted(far.string()) + " 2>/dev/null";
            execl("/bin/sh", "sh", "-c", run.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        Menu("s");
        Keys("z");
        Answer("File to send:", "sent.bin");
        EXPECT_TRUE(WaitFor(": done")) << accepter << "\n" << Screen();
        EXPECT_TRUE(ReadWholeFile(directory_ / "far" / "sent.bin") == bytes) << accepter;
        EXPECT_TRUE(WaitFor("The far end sends a file with ZMODEM")) << accepter << Screen();
        Keys("Enter");
        EXPECT_TRUE(WaitFor(": done")) << accepter << "\n" << Screen();
        EXPECT_TRUE(ReadWholeFile(directory_ / "down" / "back.bin") == bytes) << accepter;
        int status = 0;
        kill(receiver, SIGKILL);
        waitpid(receiver, &status, 0);
        kill(server, SIGTERM);
        waitpid(server, &status, 0);
        kill(pair, SIGTERM);
        waitpid(pair, &status, 0);
        Tmux("kill-server");
        started_ = false;
        fs::remove(directory_ / "far" / "sent.bin");
        fs::remove(directory_ / "down" / "back.bin");
    }
}

}  // namespace
