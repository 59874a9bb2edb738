// mordak-replay --html: the page's markup read back as a browser reads it (every byte the host
// sent comes out as text), the looks of attributes on colour and monochrome screens, 40 columns,
// the cursor; and the page of a replayed capture rendered by headless Chromium, its text and its
// pixels.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "tests/replay/png_image.h"
#include "tests/setup/setup_test_support.h"
#include "tools/replay/html.h"

namespace {

using namespace std::literals;
namespace fs = std::filesystem;

constexpr int Rows = 25;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, std::string_view contents)
{
    std::ofstream(path, std::ios::binary) << contents;
}

std::string Glyphs(std::string_view bytes)
{
    std::string text;
    for (char c : bytes) AppendCp437Utf8(text, static_cast<uint8_t>(c));
    return text;
}

// One run of cells as the page gives it: its classes and its text.
struct CellRun {
    std::string Classes;
    std::string Text;
};

// The rows of the page's screen, read as a browser reads the markup: the only tags are the runs'
// <span class="..."> and </span> and the glyphs' <i> and </i>, the only character references the
// five for < > & " '. Anything else fails the test: it would be markup the host's bytes made.
std::vector<std::vector<CellRun>> ReadScreen(const std::string& page)
{
    std::vector<std::vector<CellRun>> rows;
    const size_t start = page.find("<pre");
    const size_t end = page.find("</pre>");
    if (start == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << "no <pre> in the page";
        return rows;
    }
    size_t at = page.find('>', start) + 1;
    rows.emplace_back();
    bool inRun = false;
    while (at < end) {
        const char c = page[at];
        if (c == '\n') {
            EXPECT_FALSE(inRun) << "a row ends inside a run at " << at;
            rows.emplace_back();
            ++at;
        } else if (c == '<') {
            const size_t close = page.find('>', at);
            const std::string tag = page.substr(at, close + 1 - at);
            if (tag.starts_with("<span class=\"") && tag.find('"', 13) == tag.size() - 2) {
                EXPECT_FALSE(inRun) << tag;
                rows.back().push_back({tag.substr(13, tag.size() - 15), ""});
                inRun = true;
            } else if (tag == "</span>") {
                EXPECT_TRUE(inRun);
                inRun = false;
            } else if (tag != "<i>" && tag != "</i>") {
                ADD_FAILURE() << "markup in the screen: " << tag;
            }
            at = close + 1;
        } else if (c == '&') {
            const size_t semicolon = page.find(';', at);
            const std::string entity = page.substr(at, semicolon + 1 - at);
            static const std::pair<std::string_view, char> Known[] = {
                {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}};
            char decoded = 0;
            for (auto [name, ch] : Known) decoded = entity == name ? ch : decoded;
            EXPECT_NE(decoded, 0) << "unknown reference " << entity;
            if (!rows.back().empty()) rows.back().back().Text += decoded;
            at = semicolon + 1;
        } else {
            EXPECT_TRUE(inRun) << "text outside a run at " << at;
            if (!rows.back().empty()) rows.back().back().Text += c;
            ++at;
        }
    }
    if (rows.back().empty()) rows.pop_back();  // after the last row's line end
    return rows;
}

std::string RowText(const std::vector<CellRun>& row)
{
    std::string text;
    for (const CellRun& run : row) text += run.Text;
    return text;
}

// Nothing in the page can run or fetch anything.
void ExpectSelfContained(const std::string& page)
{
    for (std::string_view word :
         {"<script"sv, "src="sv, "href="sv, "url("sv, "@import"sv, "<link"sv, "javascript:"sv}) {
        EXPECT_EQ(page.find(word), std::string::npos) << word;
    }
}

// A screen of the given columns, every cell a blank in attribute 07h.
struct Screen {
    explicit Screen(int columns = 80) : Columns(columns), Cells(Rows * columns * 2)
    {
        for (size_t i = 0; i < Cells.size(); i += 2) {
            Cells[i] = ' ';
            Cells[i + 1] = 0x07;
        }
    }
    void Put(int row, int column, uint8_t character, uint8_t attribute)
    {
        const size_t at = (static_cast<size_t>(row) * Columns + column) * 2;
        Cells[at] = character;
        Cells[at + 1] = attribute;
    }
    std::string Page(uint8_t mode = 3, int cursorRow = 25, int cursorColumn = 0) const
    {
        return ScreenPage({.Cells = Cells,
                           .Columns = Columns,
                           .Mode = mode,
                           .CursorRow = cursorRow,
                           .CursorColumn = cursorColumn});
    }
    int Columns;
    std::vector<uint8_t> Cells;
};

TEST(HtmlPage, EveryByteIsItsGlyphAsText)
{
    Screen screen;
    for (int c = 0; c < 256; ++c) screen.Put(1 + c / 64, c % 64, static_cast<uint8_t>(c), 0x07);
    const std::string page = screen.Page();
    ExpectSelfContained(page);
    const auto rows = ReadScreen(page);
    ASSERT_EQ(rows.size(), 25u);
    for (int r = 0; r < 4; ++r) {
        std::string bytes;
        for (int c = 0; c < 64; ++c) bytes += static_cast<char>(r * 64 + c);
        EXPECT_EQ(RowText(rows[1 + r]), Glyphs(bytes) + std::string(16, ' ')) << "row " << 1 + r;
    }
}

// Each attribute's classes: fN foreground, bN background, k blink, u underline.
TEST(HtmlPage, AttributesAsTheAdapterShowsThem)
{
    struct Case {
        uint8_t Mode;
        uint8_t Attribute;
        const char* Classes;
    };
    const Case cases[] = {
        {3, 0x07, "f7 b0"},   {3, 0x1E, "fe b1"},     {3, 0x9F, "ff b1 k"},  // colour
        {3, 0x70, "f0 b7"},   {3, 0xF8, "f8 b7 k"},   {3, 0x01, "f1 b0"},    //
        {7, 0x07, "f7 b0"},   {7, 0x0F, "ff b0"},     {7, 0x01, "f7 b0 u"},  // monochrome
        {7, 0x09, "ff b0 u"}, {7, 0x81, "f7 b0 k u"},                        //
        {7, 0x70, "f0 b7"},   {7, 0x78, "f0 b7"},     {7, 0xF0, "f0 b7 k"},  // reverse
        {7, 0x00, "f0 b0"},   {7, 0x08, "f0 b0"},     {7, 0x88, "f0 b0 k"},  // invisible
        {7, 0x71, "f7 b0"},   {7, 0x1E, "ff b0"},                            // others normal
    };
    for (const Case& c : cases) {
        Screen screen;
        screen.Put(0, 0, 'X', c.Attribute);
        const auto rows = ReadScreen(screen.Page(c.Mode));
        ASSERT_EQ(rows.size(), 25u);
        ASSERT_FALSE(rows[0].empty());
        EXPECT_EQ(rows[0][0].Classes, c.Classes)
            << "mode " << int(c.Mode) << " attribute " << std::hex << int(c.Attribute);
        EXPECT_TRUE(rows[0][0].Text.starts_with("X"));
    }
}

TEST(HtmlPage, FortyColumnsAreDrawnTwiceAsWide)
{
    Screen screen(40);
    screen.Put(24, 39, 'Z', 0x07);
    const std::string page = screen.Page(1);
    EXPECT_NE(page.find("<pre class=\"w40\">"), std::string::npos);
    EXPECT_NE(page.find("pre.w40{transform:scaleX(2)"), std::string::npos);
    const auto rows = ReadScreen(page);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(RowText(rows[24]), std::string(39, ' ') + "Z");
}

// The cursor's cell is a run of its own with class c; below the screen there is none.
TEST(HtmlPage, CursorWhereTheBiosShowsIt)
{
    Screen screen;
    for (int c = 0; c < 5; ++c)
        screen.Put(3, c,
                   static_cast<uint8_t>("a\xc4"
                                        "bcd"[c]),
                   0x1E);
    const auto rows = ReadScreen(screen.Page(3, 3, 1));
    ASSERT_EQ(rows.size(), 25u);
    ASSERT_GE(rows[3].size(), 4u);
    EXPECT_EQ(rows[3][0].Classes, "fe b1");
    EXPECT_EQ(rows[3][0].Text, "a");
    EXPECT_EQ(rows[3][1].Classes, "fe b1 c");
    EXPECT_EQ(rows[3][1].Text, "\u2500");
    EXPECT_EQ(rows[3][2].Classes, "fe b1");
    EXPECT_EQ(rows[3][2].Text, "bcd");
    for (const auto& row : ReadScreen(screen.Page(3, 25, 0))) {
        for (const CellRun& run : row) EXPECT_FALSE(run.Classes.ends_with(" c"));
    }
}

// Runs the tool in a directory of its own.
class ReplayPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/mordak-html-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        tool_ = fs::read_symlink("/proc/self/exe").parent_path() / "tools/replay/mordak-replay";
        ASSERT_TRUE(fs::exists(tool_)) << tool_;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The tool's standard output for the capture; fails the test unless it exits 0.
    std::string Replay(const std::string& arguments, std::string_view capture)
    {
        WriteFile(dir_ / "capture.vt", capture);
        const std::string command = "cd '" + dir_.string() + "' && '" + tool_.string() + "' " +
                                    arguments + " capture.vt > out 2> err";
        EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(dir_ / "err");
        return ReadFile(dir_ / "out");
    }

    fs::path dir_;
    fs::path tool_;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Markup, references, quotes and every byte but ESC, CAN and SUB (which would start or end a
// sequence) from the host: the page's rows hold what the text output shows, as text.
TEST_F(ReplayPage, HostBytesComeOutAsText)
{
    std::string capture = "<script>alert('x')</script> &amp; &#60; \"q\" <b>\r\n";
    for (int c = 0; c < 256; ++c) {
        if (c != 0x1B && c != 0x18 && c != 0x1A) capture += static_cast<char>(c);
        if (c % 32 == 31) capture += "\r\n";
    }
    const std::string page = Replay("--html", capture);
    ExpectSelfContained(page);
    const auto rows = ReadScreen(page);
    const auto text = Lines(Replay("", capture));
    ASSERT_EQ(rows.size(), 25u);
    ASSERT_EQ(text.size(), 25u);
    for (int r = 0; r < Rows; ++r) EXPECT_EQ(RowText(rows[r]), text[r]) << "row " << r;
    EXPECT_TRUE(text[1].starts_with("<script>alert('x')</script> &amp; &#60; \"q\" <b> "))
        << text[1];
}

TEST_F(ReplayPage, RefusesJsonAndHtmlTogether)
{
    WriteFile(dir_ / "capture.vt", "x");
    const std::string command = "cd '" + dir_.string() + "' && '" + tool_.string() +
                                "' --json --html capture.vt > out 2> err";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

// ---- In a real browser ----------------------------------------------------------------------

// Light grey on blue from the setup file; bold full blocks (bright white) at screen row 3,
// columns 4-13; a box of line drawing around a pound sign (the UK set's #) and "10"; reversed
// text; the cursor left after it.
constexpr auto BrowserCapture =
    "Hello, \x1b[7mreversed\x1b[0m text\r\n"
    "\x1b[3;5H\x1b[1m\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\x1b[0m"
    "\x1b[6;10H\xda\xc4\xc4\xc4\xbf"
    "\x1b[7;10H\xb3\x1b(A#\x1b(B10\xb3"
    "\x1b[8;10H\xc0\xc4\xc4\xc4\xd9"sv;

constexpr int PagePadding = 8;  // px around the screen
constexpr int CellWidth = 10;   // px
constexpr int RowHeight = 19;   // px
constexpr int WindowWidth = 1000;
constexpr int WindowHeight = 600;

bool HaveChromium()
{
    return std::system("command -v chromium > /dev/null 2>&1") == 0;
}

class Browser : public ReplayPage {
protected:
    // Chromium's exit status for one headless run on the page; what it prints goes to `output`.
    // The profile is private to the test, and the run has a time limit.
    int Chromium(const std::string& what, const fs::path& output)
    {
        const fs::path profile = dir_ / "profile";
        fs::create_directories(profile);
        const std::string command =
            "timeout 45 chromium --headless --no-sandbox --disable-gpu --disable-dev-shm-usage "
            "--no-first-run --hide-scrollbars --force-device-scale-factor=1 --user-data-dir='" +
            profile.string() + "' --window-size=" + std::to_string(WindowWidth) + "," +
            std::to_string(WindowHeight) + " " + what + " 'file://" +
            (dir_ / "page.html").string() + "' > '" + output.string() + "' 2> '" +
            (dir_ / "chromium.log").string() + "'";
        return std::system(command.c_str());
    }
};

// The text of the screen as the browser parsed it: the <pre> of its DOM without tags, the
// serializer's references decoded.
std::string DomScreenText(const std::string& dom)
{
    const size_t start = dom.find("<pre");
    const size_t end = dom.find("</pre>");
    if (start == std::string::npos || end == std::string::npos) return "";
    std::string text;
    for (size_t at = dom.find('>', start) + 1; at < end;) {
        if (dom[at] == '<') {
            at = dom.find('>', at) + 1;
            continue;
        }
        static const std::pair<std::string_view, std::string_view> Known[] = {
            {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&quot;", "\""}, {"&nbsp;", "\u00a0"}};
        bool matched = false;
        for (auto [name, value] : Known) {
            if (dom.compare(at, name.size(), name) == 0) {
                text += value;
                at += name.size();
                matched = true;
                break;
            }
        }
        if (!matched) text += dom[at++];
    }
    return text;
}

TEST_F(Browser, ShowsTheReplayedScreen)
{
    if (!HaveChromium())
        GTEST_SKIP() << "chromium is not installed; tools/install-deps.sh installs it as root";
    WriteFile(dir_ / "blue.set", WithBytes(DefaultSetupFile(), ForegroundAt, "\x07\x01"));
    const std::string text = Replay("--setup blue.set", BrowserCapture);
    WriteFile(dir_ / "page.html", Replay("--html --setup blue.set", BrowserCapture));
    ASSERT_EQ(Lines(text).size(), 25u);
    ASSERT_NE(text.find("\u2502\u00a310\u2502"), std::string::npos) << text;

    ASSERT_EQ(Chromium("--dump-dom", dir_ / "dom.html"), 0) << ReadFile(dir_ / "chromium.log");
    EXPECT_EQ(DomScreenText(ReadFile(dir_ / "dom.html")), text);

    const fs::path shot = dir_ / "screen.png";
    ASSERT_EQ(Chromium("--screenshot='" + shot.string() + "'", dir_ / "screenshot.out"), 0)
        << ReadFile(dir_ / "chromium.log");
    const PngImage image = ReadPng(ReadFile(shot));
    ASSERT_EQ(image.Width, WindowWidth);
    ASSERT_EQ(image.Height, WindowHeight);
    // The middle of a cell, and its inside (a pixel in from its edges), in the screenshot.
    const auto middleX = [](int column) {
        return PagePadding + column * CellWidth + CellWidth / 2;
    };
    const auto middleY = [](int row) { return PagePadding + row * RowHeight + RowHeight / 2; };

    // The bright blocks fill their cells, and there is no bright white elsewhere on their row
    // or on the row below.
    for (int x = 0; x < image.Width; ++x) {
        const int column = (x - PagePadding) / CellWidth, inside = (x - PagePadding) % CellWidth;
        const bool block = x >= PagePadding && column >= 4 && column <= 13;
        if (block && inside > 0 && inside < CellWidth - 1) {
            EXPECT_EQ(image.Pixel(x, middleY(3)), 0xFFFFFFu) << "x " << x;
        } else if (!block) {
            EXPECT_NE(image.Pixel(x, middleY(3)), 0xFFFFFFu) << "x " << x;
        }
        EXPECT_NE(image.Pixel(x, middleY(4)), 0xFFFFFFu) << "x " << x;
    }
    // The box's left side is one unbroken line from its top row through its bottom row.
    int side = -1;
    for (int x = PagePadding + 9 * CellWidth; x < PagePadding + 10 * CellWidth; ++x) {
        if (image.Pixel(x, middleY(7)) != 0x0000AA) side = side < 0 ? x : side;
    }
    ASSERT_GE(side, 0) << "no line in the box's left side";
    for (int y = middleY(6); y <= middleY(8); ++y)
        EXPECT_NE(image.Pixel(side, y), 0x0000AAu) << "a gap in the box's side at y " << y;

    // Blue where the host left the screen blank, light grey under the status line's first
    // blank and above the reversed text, black around the screen.
    EXPECT_EQ(image.Pixel(middleX(60), middleY(3)), 0x0000AAu);
    EXPECT_EQ(image.Pixel(middleX(40), middleY(15)), 0x0000AAu);
    EXPECT_EQ(image.Pixel(middleX(79), middleY(24)), 0x0000AAu);
    EXPECT_EQ(image.Pixel(middleX(0), middleY(0)), 0xAAAAAAu);
    EXPECT_EQ(image.Pixel(middleX(8), PagePadding + RowHeight + 1), 0xAAAAAAu);
    EXPECT_EQ(image.Pixel(PagePadding + 80 * CellWidth + 2, middleY(10)), 0x000000u);
    EXPECT_EQ(image.Pixel(middleX(40), PagePadding + 25 * RowHeight + 2), 0x000000u);
}

}  // namespace
