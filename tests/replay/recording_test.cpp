// mordak-replay on asciicast recordings (mordak --record): recognised by the first line, the
// output events' bytes received as they were (escapes, bytes above 7Fh), input events stepped
// over, the screen at a chosen moment, a recording cut off by a kill read up to its last whole
// event, and the recordings it refuses.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr const char* Header =
    "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": 1, \"env\": {\"TERM\": "
    "\"vt100\"}}\n";
// "Hello" at 0.5 s; an input event; at 1.5 s CR LF and "caf\x82" (code page 437 e acute) in
// bold, as \u escapes and a character above 7Fh written as it is; at 2.5 s a third line.
const std::string Events = std::string(Header) +
                           "[0.5, \"o\", \"Hello\"]\n"
                           "[1.0, \"i\", \"typed\"]\n"
                           "[1.5, \"o\", \"\\r\\n\\u001b[1mcaf\xC2\x82\\u001b[0m\"]\n"
                           "[2.5, \"o\", \"\\u000d\\nthird \\\"line\\\"\"]\n";

class RecordingReplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/mordak-recording-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        tool_ = fs::read_symlink("/proc/self/exe").parent_path() / "tools/replay/mordak-replay";
        ASSERT_TRUE(fs::exists(tool_)) << tool_;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The tool on `recording`; its exit status, its rows 1-3 (trailing blanks left out) in out_.
    int Run(const std::string& arguments, const std::string& recording)
    {
        std::ofstream(dir_ / "session.cast", std::ios::binary) << recording;
        const std::string command = "cd '" + dir_.string() + "' && '" + tool_.string() + "' " +
                                    arguments + " session.cast > out 2> err";
        const int status = std::system(command.c_str());
        std::ifstream in(dir_ / "out", std::ios::binary);
        std::string line;
        out_.clear();
        for (int row = 0; std::getline(in, line) && row < 4; ++row) {
            if (row == 0) continue;  // the status line
            line.erase(line.find_last_not_of(' ') + 1);
            out_ += line + "|";
        }
        std::ifstream errors(dir_ / "err");
        err_.assign(std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
    fs::path tool_;
    std::string out_;
    std::string err_;
};

TEST_F(RecordingReplay, ShowsTheScreenAtEachMoment)
{
    struct Case {
        const char* Arguments;
        const char* Rows;
    } cases[] = {
        {"", "Hello|caf\u00e9|third \"line\"|"},
        {"--at 0.4", "|||"},
        {"--at 0.5", "Hello|||"},
        {"--at 2", "Hello|caf\u00e9||"},
        {"--at 99", "Hello|caf\u00e9|third \"line\"|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments);
        EXPECT_EQ(Run(c.Arguments, Events), 0) << err_;
        EXPECT_EQ(out_, c.Rows);
    }
    // Bold came through as a control sequence, and the typed input was not received.
    ASSERT_EQ(Run("--json --at 2", Events), 0) << err_;
    std::ifstream in(dir_ / "out");
    const std::string json(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(json.find("\"0f0f0f0f0707"), std::string::npos) << json;
    EXPECT_EQ(json.find("typed"), std::string::npos);
}

TEST_F(RecordingReplay, ReadsACutRecordingUpToItsLastWholeEvent)
{
    const std::string cut = Events.substr(0, Events.find("third") + 2);
    ASSERT_EQ(Run("", cut), 0) << err_;
    EXPECT_EQ(out_, "Hello|caf\u00e9||");
    EXPECT_EQ(err_, "");
}

TEST_F(RecordingReplay, RefusesWhatItCannotRead)
{
    struct Case {
        const char* Arguments;
        std::string Recording;
        const char* Says;
    } cases[] = {
        {"", std::string(Header) + "[0.5, \"o\", \"a\"]\nnot an event\n[1, \"o\", \"b\"]\n",
         "line 3 is no asciicast event"},
        {"", "{\"version\": 1, \"width\": 80}\n", "version 1"},
        {"--at 1", "plain bytes, no recording", "--at needs an asciicast recording"},
        {"--at soon", Events, "--at needs SECONDS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Says);
        EXPECT_EQ(Run(c.Arguments, c.Recording), 2);
        EXPECT_NE(err_.find(c.Says), std::string::npos) << err_;
    }
}

}  // namespace
