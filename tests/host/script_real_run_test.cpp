// Scripted sessions of the real program against the scripted board (tests/host/scripted_board.py:
// a login after a random delay, kernel messages at random points, a shell that reads slowly and
// drops what overflows its small buffer) on an exec: line and behind a real ser2net: the login
// and a command, headless and watched; the exit status and the failure report of headless runs;
// deadlines that hold while a board never stops talking; the recording of a session replayed to
// the same screen, at a chosen moment and cut off; asciinema accepting it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/files.h"
#include "headless/setup_image.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/real_run.h"
#include "tests/support/ser2net_server.h"

namespace {

using reliability::Quoted;

using namespace reliability;

const std::string BoardPath = MORDAK_SOURCE_DIR "/tests/host/scripted_board.py";

std::string BoardLine(const std::string& arguments = "")
{
    return "exec:exec python3 '" + BoardPath + "'" + arguments;
}

// Logs in through the noise, runs a command, and writes the screen it then sees to live.txt.
constexpr const char* LoginScript = R"(
mordak.expect("board login:", {timeout = 30, must = true})
mordak.send("root\r", {delay = 60})
mordak.expect("# ", {timeout = 10, must = true})
mordak.send("uname\r", {delay = 60})
mordak.expect("MordakBoard-Linux", {timeout = 10, must = true})
mordak.quiet(300)
local live = io.open("live.txt", "w")
local rows = mordak.screen()
for row = 0, 24 do live:write(rows[row], "\n") end
live:close()
)";

// mordak --headless in a scratch directory, with no terminal at all: standard input /dev/null,
// standard output and error in files.
class HeadlessRun {
public:
    HeadlessRun()
    {
        char pattern[] = "/tmp/mordak-script-test-XXXXXX";
        if (mkdtemp(pattern) != nullptr) directory_ = pattern;
    }
    ~HeadlessRun()
    {
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }
    const fs::path& Directory() const { return directory_; }
    std::string File(const std::string& name) const { return ReadWholeFile(directory_ / name); }

    // The exit status of `mordak --headless --script script.lua ARGUMENTS`.
    int Run(const std::string& script, const std::string& arguments)
    {
        WriteWholeFile(directory_ / "script.lua", script);
        const std::string command = "cd '" + directory_.string() + "' && timeout -s KILL 100 '" +
                                    BesideTheTests("mordak").string() +
                                    "' --headless --script script.lua " + arguments +
                                    " < /dev/null > out 2> err";
        const int status = std::system(command.c_str());
        errors_ = File("err");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& Errors() const { return errors_; }

    // mordak-replay's text of a recording here.
    std::string Replay(const std::string& arguments)
    {
        const std::string command = "cd '" + directory_.string() + "' && '" +
                                    BesideTheTests("tools/replay/mordak-replay").string() + "' " +
                                    arguments + " > replayed 2>&1";
        return std::system(command.c_str()) == 0 ? File("replayed") : "failed: " + File("replayed");
    }

private:
    fs::path directory_;
    std::string errors_;
};

// The time of the first event of a recording whose line holds `text`, as written there.
std::string TimeOfEvent(const std::string& recording, const std::string& text)
{
    const size_t at = recording.find(text);
    if (at == std::string::npos) return "";
    const size_t start = recording.rfind("\n[", at) + 2;
    return recording.substr(start, recording.find(',', start) - start);
}

TEST(ScriptHeadless, TheExitStatusIsTheScripts)
{
    if (!RealRun::Available()) GTEST_SKIP() << "no mordak binary beside the tests";
    struct Case {
        const char* Script;
        int Status;
        const char* Says;
    } cases[] = {
        {"mordak.log('v' .. mordak.version)", 0, "v2"},
        {"mordak.exit(3)", 3, ""},
        {"os.exit(false)", 1, ""},
        {"error('boom')", 1, "script.lua:1: boom"},
        {"mordak.key('Hyper')", 1, "no PC key is named \"Hyper\""},
        // A pattern Lua refuses is the script's mistake, not a text that never came.
        {"mordak.expect('F10[', {pattern = true, timeout = 30})", 1,
         "script.lua:1: expect(pattern \"F10[\"): malformed pattern (missing ']')"},
        {"mordak.exit(mordak.expect('zzz', {timeout = 0}) == false and 4 or 5)", 4, ""},
        // The status line: a pattern found where it is, its attributes; the cursor at home.
        {"local r, c, m = mordak.expect('F%d+%-Exit', {pattern = true, row = 0})\n"
         "local row, column, shown = mordak.cursor()\n"
         "local a = mordak.attributes(0)\n"
         "mordak.exit((r == 0 and c == 72 and m == 'F10-Exit' and row == 1 and column == 1 and\n"
         "  shown and #a == 80 and a[80] == 0x70) and 0 or 9)",
         0, ""},
        {"this is not Lua", 2, "--script script.lua:1:"},
        {"coroutine.wrap(function() mordak.sleep(1) end)()", 1, "only the script itself waits"},
        // Errors the script catches leave nothing behind (a sanitizer's leak check sees it).
        {"for _ = 1, 3 do\n"
         "  assert(not pcall(mordak.send, string.rep('typable ', 8) .. '\\u{20AC}'))\n"
         "  assert(not pcall(mordak.send, string.rep('typable ', 8), {delay = 'soon'}))\n"
         "  assert(not pcall(mordak.log, setmetatable({}, {__tostring = error})))\n"
         "  assert(not pcall(mordak.expect, ('absent '):rep(8), {timeout = 0, must = true}))\n"
         "end",
         0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Script);
        HeadlessRun run;
        EXPECT_EQ(run.Run(c.Script, "--com1 'exec:exec sleep 60'"), c.Status) << run.Errors();
        EXPECT_NE(run.Errors().find(c.Says), std::string::npos) << run.Errors();
    }
    HeadlessRun run;
    EXPECT_EQ(std::system(
                  ("'" + BesideTheTests("mordak").string() + "' --headless 2>/dev/null").c_str()) >>
                  8,
              2)
        << "--headless without a script";
}

// The first script of mordak-script(7), as a user copies it; the README shows the same.
std::string ManualsFirstScript()
{
    const std::string page = ReadWholeFile(MORDAK_SOURCE_DIR "/man/mordak-script.7.scd");
    const size_t section = page.find("# A FIRST SCRIPT");
    const size_t start = page.find("```\n", section) + 4;
    const size_t end = page.find("```", start);
    if (section == std::string::npos || end == std::string::npos) return "";
    std::string script;
    for (size_t i = start; i < end; ++i) {
        if (page[i] == '\\' && i + 1 < end && page[i + 1] == '\\') ++i;  // scdoc's escape
        script += page[i];
    }
    return script;
}

TEST(ScriptHeadless, TheManualsFirstScriptLogsInToTheBoard)
{
    if (!RealRun::Available()) GTEST_SKIP() << "no mordak binary beside the tests";
    const std::string script = ManualsFirstScript();
    ASSERT_NE(script.find("mordak.expect(\"login:\""), std::string::npos) << script;
    EXPECT_NE(ReadWholeFile(MORDAK_SOURCE_DIR "/README.md").find(script), std::string::npos)
        << "the README's first script is the manual's";
    HeadlessRun run;
    EXPECT_EQ(run.Run(script, "--com1 " + Quoted(BoardLine())), 0) << run.Errors();
    EXPECT_NE(run.Errors().find("the board says: MordakBoard-Linux armv7l"), std::string::npos)
        << run.Errors();
}

TEST(ScriptHeadless, AFailingExpectReportsWhatItAwaitedAndTheScreen)
{
    if (!RealRun::Available()) GTEST_SKIP() << "no mordak binary beside the tests";
    HeadlessRun run;
    const int status = run.Run(
        "mordak.expect('board login:', {timeout = 30, must = true})\n"
        "mordak.expect('Password:', {timeout = 0.5, row = 3, must = true})\n",
        "--com1 " + Quoted(BoardLine()) + " --html page.html");
    EXPECT_EQ(status, 1);
    const std::string& errors = run.Errors();
    EXPECT_NE(errors.find("script.lua:2: expect(\"Password:\", row 3): not on the screen within "
                          "0.5 s"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("The screen at the failure:\n F5-Communications"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("MordakBoard 1.0 console"), std::string::npos) << errors;
    const std::string page = run.File("page.html");
    EXPECT_NE(page.find("<html"), std::string::npos) << "the page at the failure";
    EXPECT_NE(page.find("login"), std::string::npos);

    // A line that fell silent is named in the report: a headless run has no title to show it.
    HeadlessRun ended;
    EXPECT_EQ(ended.Run("mordak.expect('nowhere', {timeout = 1, must = true})", "--com1 exec:true"),
              1);
    EXPECT_NE(ended.Errors().find("COM1 is silent"), std::string::npos) << ended.Errors();
}

TEST(ScriptHeadless, LogsInThroughTheNoiseAndTheRecordingReplaysTheSession)
{
    if (!RealRun::Available()) GTEST_SKIP() << "no mordak binary beside the tests";
    HeadlessRun run;
    ASSERT_EQ(run.Run(LoginScript, "--com1 " + Quoted(BoardLine()) + " --record session.cast"), 0)
        << run.Errors();
    const std::string live = run.File("live.txt");
    EXPECT_NE(live.find("MordakBoard-Linux armv7l"), std::string::npos) << live;
    const std::string recording = run.File("session.cast");
    ASSERT_EQ(recording.rfind("{\"version\": 2, \"width\": 80, \"height\": 25", 0), 0) << recording;
    EXPECT_NE(recording.find("\"i\", \"r\""), std::string::npos) << "typed keys as input events";

    // The whole recording gives the screen the script saw at its end.
    EXPECT_EQ(run.Replay("session.cast"), live);
    // At the moment the prompt came, and no later, the command has not run.
    const std::string prompted = TimeOfEvent(recording, "login: ");
    ASSERT_FALSE(prompted.empty()) << recording;
    const std::string then = run.Replay("--at " + prompted + " session.cast");
    EXPECT_NE(then.find("board login:"), std::string::npos) << then;
    EXPECT_EQ(then.find("MordakBoard-Linux"), std::string::npos) << then;
    // Cut inside the command's output, as a kill leaves it: read up to the event before.
    const size_t output = recording.find("MordakBoard-Linux");
    ASSERT_NE(output, std::string::npos);
    WriteWholeFile(run.Directory() / "cut.cast", recording.substr(0, output + 5));
    const std::string cut = run.Replay("cut.cast");
    EXPECT_NE(cut.find("# u"), std::string::npos) << cut;
    EXPECT_EQ(cut.find("MordakBoard-Linux"), std::string::npos) << cut;
}

TEST(ScriptHeadless, AsciinemaPlaysTheRecording)
{
    if (!RealRun::Available()) GTEST_SKIP() << "no mordak binary beside the tests";
    if (std::system("command -v asciinema > /dev/null") != 0)
        GTEST_SKIP() << "asciinema is not installed (tools/install-deps.sh installs it as root)";
    HeadlessRun run;
    // The line's pseudo-terminal makes each LF a CR LF.
    ASSERT_EQ(run.Run("mordak.expect('two', {must = true})",
                      "--com1 \"exec:printf 'one\\ntwo\\n'; exec sleep 60\" --record "
                      "session.cast"),
              0)
        << run.Errors();
    // asciinema cat wants a terminal: it gets a pseudo-terminal, and prints the output events.
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.Open(25, 80));
    termios raw{};
    tcgetattr(terminal.Slave, &raw);
    cfmakeraw(&raw);  // the bytes as asciinema wrote them
    tcsetattr(terminal.Slave, TCSANOW, &raw);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(terminal.Master);
        login_tty(terminal.Slave);
        if (chdir(run.Directory().c_str()) != 0) _exit(126);
        execlp("asciinema", "asciinema", "cat", "session.cast", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(terminal.Slave);
    terminal.Slave = -1;
    std::string shown;
    int status = 0;
    for (int waited = 0; waited < 3000; ++waited) {
        pollfd wait{terminal.Master, POLLIN, 0};
        if (poll(&wait, 1, 10) == 1) {
            char buffer[4096];
            const ssize_t n = read(terminal.Master, buffer, sizeof buffer);
            if (n > 0) shown.append(buffer, static_cast<size_t>(n));
        }
        if (waitpid(pid, &status, WNOHANG) == pid) break;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_NE(shown.find("one\r\ntwo\r\n"), std::string::npos) << shown;
}

TEST(ScriptHeadless, TheRecordingIsOfThePortTheProgramUses)
{
    if (!RealRun::Available()) GTEST_SKIP() << "no mordak binary beside the tests";
    HeadlessRun run;
    WriteWholeFile(run.Directory() / SetupFileName,
                   SetupFileImage(LineSettings(2, 9600, "NONE", 8, 1)));
    ASSERT_EQ(run.Run("mordak.expect('on-two', {must = true})\nmordak.sleep(1500)\n",
                      "--com1 'exec:sleep 0.5; printf on-one; exec sleep 60' "
                      "--com2 'exec:printf on-two; exec sleep 60' --record session.cast"),
              0)
        << run.Errors();
    const std::string recording = run.File("session.cast");
    EXPECT_NE(recording.find("on-two"), std::string::npos) << recording;
    EXPECT_EQ(recording.find("on-one"), std::string::npos) << recording;
}

// A session that cannot start after the recording was made ready (its line cannot be opened, its
// script cannot be loaded) leaves no recording behind that it created, and a file that was there
// as it was.
TEST(ScriptHeadless, ASessionThatCannotStartLeavesTheRecordingsFileAsItWas)
{
    if (!RealRun::Available()) GTEST_SKIP() << "no mordak binary beside the tests";
    struct Case {
        const char* Script;
        const char* Line;
        bool Existing;
    };
    const Case cases[] = {
        {"mordak.sleep(10)\n", "/dev/null", false},  // a device that is no serial port
        {"mordak.sleep(10)\n", "/dev/null", true},
        {"this is no Lua\n", "'exec:sleep 60'", false},
    };
    for (const Case& c : cases) {
        HeadlessRun run;
        const fs::path recording = run.Directory() / "session.cast";
        const std::string before = "an earlier recording\n";
        if (c.Existing) WriteWholeFile(recording, before);
        EXPECT_EQ(run.Run(c.Script, std::string("--com1 ") + c.Line + " --record session.cast"), 2)
            << run.Errors();
        if (c.Existing)
            EXPECT_EQ(run.File("session.cast"), before) << c.Line;
        else
            EXPECT_FALSE(fs::exists(recording)) << c.Script << " " << c.Line;
    }
}

TEST(ScriptHeadless, DeadlinesHoldWhileTheBoardNeverStopsTalking)
{
    if (!RealRun::Available()) GTEST_SKIP() << "no mordak binary beside the tests";
    HeadlessRun run;
    // A deadline that bytes restarted would never come: the run would be killed instead. The
    // quiet asked for is nearly the whole timeout, so that a board held up for a moment on a
    // loaded machine (it writes every 5 ms) still never looks quiet.
    const int status = run.Run(
        "local got = mordak.expect_bytes('....', {timeout = 20})\n"
        "local seen = mordak.expect('NEVER', {timeout = 1})\n"
        "local quiet = mordak.quiet(900, {timeout = 1})\n"
        "mordak.exit((got == '....' and seen == false and quiet == false) and 0 or 9)\n",
        "--com1 " + Quoted(BoardLine(" --chatty")));
    EXPECT_EQ(status, 0) << run.Errors();
}

TEST(ScriptHeadless, ThePcRunsOnWhileTheScriptComputes)
{
    if (!RealRun::Available()) GTEST_SKIP() << "no mordak binary beside the tests";
    HeadlessRun run;
    // The script never waits for a second of its own time, and then looks without waiting.
    const int status = run.Run(
        "local start = os.clock()\n"
        "while os.clock() - start < 1 do end\n"
        "mordak.exit(mordak.row(1):find('hello', 1, true) and 0 or 9)\n",
        "--com1 \"exec:printf hello; exec sleep 60\"");
    EXPECT_EQ(status, 0) << run.Errors();
}

TEST(ScriptWatched, LogsInWhileTheUserWatchesThenHandsTheSessionBack)
{
    if (!RealRun::Available()) GTEST_SKIP() << "no mordak binary beside the tests";
    RealRun run;
    WriteWholeFile(run.Directory() / "login.lua", LoginScript);
    ASSERT_TRUE(run.Start({"--com1", BoardLine(), "--script", "login.lua"}));
    EXPECT_TRUE(run.WaitForText("MordakBoard-Linux armv7l", 60)) << run.Errors();
    // The script's last act is the screen it saw, 25 rows, after 300 ms of quiet: F10 only
    // then, however long that takes on a loaded machine.
    EXPECT_TRUE(run.WaitUntil([&] {
        const std::string live = ReadWholeFile(run.Directory() / "live.txt");
        return std::count(live.begin(), live.end(), '\n') == 25;
    })) << run.Errors();
    run.Drain(200);
    run.Type(XtermF10);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Errors();
    EXPECT_NE(run.Errors().find("login.lua has ended; the session is yours"), std::string::npos)
        << run.Errors();
    EXPECT_EQ(run.TerminalNow(), run.TerminalBefore()) << "the user's terminal";
}

TEST(ScriptTools, FilesGoBothWaysThroughLrzszAndABreakSaysWhyNot)
{
    if (!RealRun::Available()) GTEST_SKIP() << "no mordak binary beside the tests";
    if (std::system("command -v rz > /dev/null && command -v sz > /dev/null") != 0)
        GTEST_SKIP() << "lrzsz is not installed (tools/install-deps.sh installs it as root)";
    constexpr const char* Outcome = "mordak.exit(ok and 0 or (mordak.log(why) or 1))\n";
    {
        HeadlessRun run;
        fs::create_directory(run.Directory() / "inbox");
        WriteWholeFile(run.Directory() / "hello.txt", "hello, board\n");
        EXPECT_EQ(run.Run(std::string("local ok, why = mordak.send_file('hello.txt')\n") + Outcome,
                          "--com1 'exec:cd inbox && exec rz'"),
                  0)
            << run.Errors();
        EXPECT_EQ(run.File("inbox/hello.txt"), "hello, board\n");
    }
    {
        HeadlessRun run;
        fs::create_directory(run.Directory() / "outbox");
        fs::create_directory(run.Directory() / "downloads");
        WriteWholeFile(run.Directory() / "outbox/data.txt", "from the board\n");
        EXPECT_EQ(run.Run(std::string("local ok, why = mordak.receive_file('zmodem')\n") + Outcome,
                          "--com1 'exec:exec sz outbox/data.txt' --download-dir downloads"),
                  0)
            << run.Errors();
        EXPECT_EQ(run.File("downloads/data.txt"), "from the board\n");
    }
    HeadlessRun run;
    EXPECT_EQ(run.Run("local ok, why = mordak.brk(100)\n"
                      "mordak.exit((ok == false and why:find('has no break')) and 0 or 9)\n",
                      "--com1 'exec:exec sleep 60'"),
              0)
        << run.Errors();
}

TEST(ScriptTools, TheHostKeysMenuRunsAScript)
{
    if (!RealRun::Available()) GTEST_SKIP() << "no mordak binary beside the tests";
    RealRun run;
    WriteWholeFile(run.Directory() / "login.lua", LoginScript);
    ASSERT_TRUE(run.Start({"--com1", BoardLine()}));
    ASSERT_TRUE(run.WaitForText("F10-Exit")) << run.Errors();
    run.Type("\x1b[24~");  // F12, the host key
    ASSERT_TRUE(run.WaitForText("x Script")) << run.Errors();
    run.Type("x");
    ASSERT_TRUE(run.WaitForText("Lua script to run:")) << run.Errors();
    run.Type("login.lua\r");
    EXPECT_TRUE(run.WaitForText("MordakBoard-Linux armv7l", 60)) << run.Errors();
    run.Drain(500);
    run.Type(XtermF10);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Errors();
    EXPECT_NE(run.Errors().find("login.lua has ended"), std::string::npos) << run.Errors();
}

TEST(ScriptSer2net, LogsInToABoardBehindSer2net)
{
    if (!RealRun::Available()) GTEST_SKIP() << "no mordak binary beside the tests";
    if (Ser2netPath().empty())
        GTEST_SKIP() << "ser2net is not installed (tools/install-deps.sh installs it as root)";
    FakeSerialDevice device;  // ser2net opens the device side, the board is the far end
    ASSERT_FALSE(device.Path().empty());
    const pid_t board = fork();
    ASSERT_GE(board, 0);
    if (board == 0) {
        dup2(device.FarEnd(), 0);
        dup2(device.FarEnd(), 1);
        execlp("python3", "python3", BoardPath.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    uint16_t port;
    {
        LoopbackListener closed;  // a port that was just free and has no listener now
        port = closed.Port;
    }
    Ser2net server(device.Path(), port);
    ASSERT_TRUE(server.Start()) << "ser2net did not start on port " << port;
    HeadlessRun run;
    EXPECT_EQ(run.Run(LoginScript, "--com1 rfc2217:127.0.0.1:" + std::to_string(port)), 0)
        << run.Errors();
    EXPECT_NE(run.File("live.txt").find("MordakBoard-Linux armv7l"), std::string::npos);
    kill(board, SIGKILL);
    waitpid(board, nullptr, 0);
}

}  // namespace
