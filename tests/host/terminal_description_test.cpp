// The terminal description exec: programs get, as the build compiled it (read back with the
// distribution's infocmp), against the terminal itself on the headless machine: every key it
// names sends that string in keypad transmit mode, the sequences it names do what a program
// expects of them, and what the terminal lacks is not promised.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "keyboard/keyboard.h"
#include "tests/support/headless.h"
#include "tests/support/real_run.h"
#include "tests/support/screen_picture.h"

extern "C" char* tiparm(const char* text, ...);  // ncurses' parameter expansion

namespace {

// A string of infocmp's notation (\E, ^X, \nnn, \, and the others) as its bytes; \0 is NUL
// stored as 200 octal.
std::string Unescaped(const std::string& text)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '^' && i + 1 < text.size()) {
            const char next = text[++i];
            bytes += next == '?' ? '\x7f' : static_cast<char>(next & 0x1F);
        } else if (c == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            switch (next) {
                case 'E':
                case 'e': bytes += '\x1b'; break;
                case 'n': bytes += '\n'; break;
                case 'r': bytes += '\r'; break;
                case 't': bytes += '\t'; break;
                case 'b': bytes += '\b'; break;
                case 'f': bytes += '\f'; break;
                case 's': bytes += ' '; break;
                default:
                    if (next >= '0' && next <= '7') {
                        int value = 0;
                        size_t digits = 0;
                        for (--i; digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' &&
                                  text[i + 1] <= '7';
                             ++digits)
                            value = value * 8 + (text[++i] - '0');
                        bytes += static_cast<char>(value == 0 ? 0x80 : value);
                    } else {
                        bytes += next;  // \\ \, \^ \:
                    }
            }
        } else {
            bytes += c;
        }
    }
    return bytes;
}

// The compiled entry, capability by capability: strings as their bytes, numbers and flags as
// their text ("80", "" for a flag).
const std::map<std::string, std::string>& Entry()
{
    static const std::map<std::string, std::string> entry = [] {
        std::map<std::string, std::string> caps;
        const std::string command = "infocmp -1 -x -A '" +
                                    reliability::BesideTheTests("share/terminfo").string() +
                                    "' mordak 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return caps;
        char line[4096];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            std::string text(line);
            if (text.empty() || text[0] != '\t') continue;
            text = text.substr(1, text.find_last_of(',') - 1);
            const size_t sign = text.find_first_of("=#");
            if (sign == std::string::npos)
                caps[text] = "";
            else
                caps[text.substr(0, sign)] =
                    text[sign] == '=' ? Unescaped(text.substr(sign + 1)) : text.substr(sign + 1);
        }
        pclose(pipe);
        return caps;
    }();
    return entry;
}

// A capability's string with its parameters (at most nine) put in and its delays taken out.
std::string Cap(const std::string& name, std::vector<int> parameters = {})
{
    parameters.resize(9);
    const std::vector<int>& p = parameters;
    const auto found = Entry().find(name);
    if (found == Entry().end()) {
        ADD_FAILURE() << "the description has no " << name;
        return {};
    }
    std::string text = found->second;
    if (text.find('%') != std::string::npos)
        text = tiparm(text.c_str(), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    for (size_t delay; (delay = text.find("$<")) != std::string::npos;)
        text.erase(delay, text.find('>', delay) - delay + 1);
    return text;
}

TEST(TerminalDescription, EveryKeyItNamesIsWhatTheKeySends)
{
    ASSERT_FALSE(Entry().empty()) << "infocmp could not read the built description";
    const struct {
        const char* Capability;
        uint16_t Key;
    } keys[] = {
        {"kf1", KeyF1},    {"kf2", KeyF2},    {"kf3", KeyF3},    {"kf4", KeyF4},
        {"kcuu1", 0x4800}, {"kcud1", 0x5000}, {"kcuf1", 0x4D00}, {"kcub1", 0x4B00},
        {"ka1", 0x4737},   {"ka3", 0x4939},   {"kb2", 0x4C35},   {"kc1", 0x4F31},
        {"kc3", 0x5133},   {"kent", 0x4E2B},  {"kbs", 0x0E08},
    };
    for (const auto& key : keys) {
        Headless m;
        m.HostSends(Cap("smkx"));
        m.RunUntilIdle();
        m.Press(key.Key);
        m.RunUntilIdle();
        EXPECT_EQ(Visible(m.Sent()), Visible(Cap(key.Capability))) << key.Capability;
    }
    // rmkx gives the cursor keys their other mode back.
    Headless m;
    m.HostSends(Cap("smkx") + Cap("rmkx"));
    m.RunUntilIdle();
    m.Press(0x4800);
    m.RunUntilIdle();
    EXPECT_EQ(Visible(m.Sent()), "<ESC>[A");
    // F5-F10 are the terminal's own; no other key reaches a program as a key of its own.
    for (const auto& [name, value] : Entry()) {
        if (name[0] != 'k' || name == "kbs" || name == "km") continue;
        const bool listed = std::any_of(std::begin(keys), std::end(keys),
                                        [&](const auto& key) { return name == key.Capability; });
        EXPECT_TRUE(listed) << "the description names a key the terminal lacks: " << name;
    }
}

TEST(TerminalDescription, PromisesNothingTheTerminalLacks)
{
    ASSERT_FALSE(Entry().empty()) << "infocmp could not read the built description";
    // No cursor position report (u6-u9), no automatic margins either way, no colours, no
    // character or line insertion, deletion, repetition or erasure, no scrolling by counts.
    for (const char* missing :
         {"u6",  "u7",   "u8",  "u9",   "am",  "xenl", "colors", "pairs", "setaf",
          "ich", "ich1", "dch", "dch1", "il",  "il1",  "dl",     "dl1",   "ech",
          "rep", "indn", "rin", "hpa",  "vpa", "kf5",  "kf10"})
        EXPECT_EQ(Entry().count(missing), 0u) << missing;
    EXPECT_EQ(Entry().at("cols"), "80");
    EXPECT_EQ(Entry().at("lines"), "24");
}

struct SequenceCase {
    const char* Name;
    std::string Input;
    const char* Picture;
};

TEST(TerminalDescription, SequencesItNamesDoWhatProgramsExpect)
{
    ASSERT_FALSE(Entry().empty()) << "infocmp could not read the built description";
    const std::string moves = Cap("cup", {9, 9}) + Cap("cuu", {3}) + Cap("cub", {2}) +
                              Cap("cud", {1}) + Cap("cuf", {4}) + Cap("cuu1") + Cap("cud1") +
                              Cap("cuf1") + Cap("cub1");
    const SequenceCase cases[] = {
        {"cup puts the cursor at row and column from 0", Cap("cup", {4, 9}) + "X",
         "@rows 5 cols 9-11\n| X |"},
        {"relative moves", moves + "x", "@rows 8 cols 11-13\n| x |"},
        {"clear erases and homes", "abc" + Cap("clear") + "d", "@rows 1 cols 1-3\n|d  |"},
        {"el erases to the end of the line", "abcdef\r" + Cap("cuf", {2}) + Cap("el"),
         "@rows 1 cols 1-6\n|ab    |"},
        {"el1 erases to the cursor", "abcdef\r" + Cap("cuf", {2}) + Cap("el1"),
         "@rows 1 cols 1-6\n|   def|"},
        {"ed erases below", "aaa\r\nbbb" + Cap("cup", {0, 1}) + Cap("ed"),
         "@rows 1-2 cols 1-3\n|a  |\n|   |"},
        {"csr and ind scroll the region only",
         "1\r\n2\r\n3\r\n4" + Cap("csr", {0, 2}) + Cap("cup", {2, 0}) + Cap("ind"),
         "@rows 1-4 cols 1\n|2|\n|3|\n| |\n|4|"},
        {"ri scrolls down at the top", "1\r\n2" + Cap("home") + Cap("ri"),
         "@rows 1-3 cols 1\n| |\n|1|\n|2|"},
        {"nel", "ab" + Cap("nel") + "c", "@rows 1-2 cols 1-2\n|ab|\n|c |"},
        {"sc and rc", Cap("cup", {2, 2}) + Cap("sc") + Cap("cup", {10, 10}) + Cap("rc") + "x",
         "@rows 3 cols 3\n|x|"},
        {"smir inserts, rmir replaces", "abc\r" + Cap("smir") + "X" + Cap("rmir") + "Y",
         "@rows 1 cols 1-4\n|XYbc|"},
        {"the line drawing set", Cap("enacs") + Cap("smacs") + "lqk" + Cap("rmacs") + "q",
         "@glyphs L=DA H=C4 K=BF\n@rows 1 cols 1-4\n|LHKq|"},
        {"sgr0 ends the alternate set", Cap("enacs") + Cap("smacs") + Cap("sgr0") + "q",
         "@rows 1 cols 1\n|q|"},
        {"tab stops", Cap("tbc") + Cap("cup", {0, 4}) + Cap("hts") + "\r" + Cap("ht") + "x",
         "@rows 1 cols 1-5\n|    x|"},
        {"rev and sgr0", Cap("rev") + "r" + Cap("sgr0") + "n",
         "@rows 1 cols 1-2\n|rn|\n@attrs r=70 n=07\n|rn|"},
        {"sgr with reverse is rev", Cap("sgr", {0, 0, 1}) + "r",
         "@rows 1 cols 1\n|r|\n@attrs r=70\n|r|"},
        {"civis hides the cursor", Cap("civis"), "@cursor 25,1"},
        {"cnorm shows it again", Cap("civis") + Cap("cnorm") + Cap("cup", {1, 1}), "@cursor 2,2"},
    };
    for (const SequenceCase& c : cases) {
        Headless m;
        m.HostSends(c.Input);
        m.RunUntilIdle();
        EXPECT_SCREEN(m, c.Picture) << c.Name << ", input: " << Visible(c.Input);
    }
}

}  // namespace
