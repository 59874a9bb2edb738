// The screen notation's parser and matcher, and Visible(). See screen_picture.h for the notation.
#include "tests/support/screen_picture.h"

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace {
struct Section {
    int FirstRow = 0, LastRow = 0;        // screen rows
    int FirstColumn = 1, LastColumn = 0;  // 1-based columns
    std::vector<std::string> Rows;
    bool HasAttrs = false;
    std::map<char, uint8_t> AttrLegend;
    std::vector<std::string> AttrRows;
};

struct Picture {
    std::vector<Section> Sections;
    std::map<char, uint8_t> Glyphs;
    std::optional<std::pair<int, int>> Cursor;  // screen row, 1-based column
};

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool ParseRange(const std::string& text, int& first, int& last)
{
    int a = 0, b = 0;
    char dash = 0;
    std::istringstream in(text);
    if (!(in >> a)) return false;
    if (in >> dash) {
        if (dash != '-' || !(in >> b)) return false;
    } else {
        b = a;
    }
    first = a;
    last = b;
    return first <= last;
}

bool ParseLegend(std::istringstream& in, std::map<char, uint8_t>& legend)
{
    std::string entry;
    while (in >> entry) {
        unsigned value = 0;
        if (entry.size() < 3 || entry[1] != '=' ||
            std::sscanf(entry.c_str() + 2, "%x", &value) != 1 || value > 0xFF) {
            return false;
        }
        legend[entry[0]] = static_cast<uint8_t>(value);
    }
    return true;
}

// Parses the picture; an empty result means it was read, otherwise it says what is wrong.
std::string Parse(std::string_view text, int screenColumns, Picture& picture)
{
    std::istringstream lines{std::string(text)};
    std::string raw;
    while (std::getline(lines, raw)) {
        std::string_view line = Trim(raw);
        if (line.empty()) continue;
        if (line.front() == '|') {
            if (line.size() < 2 || line.back() != '|')
                return "a row without its closing fence: " + raw;
            if (picture.Sections.empty()) return "a row before any @rows: " + raw;
            Section& section = picture.Sections.back();
            std::string content(line.substr(1, line.size() - 2));
            (section.HasAttrs ? section.AttrRows : section.Rows).push_back(content);
            continue;
        }
        std::istringstream in{std::string(line)};
        std::string directive;
        in >> directive;
        if (directive == "@rows") {
            Section section;
            std::string rows, cols, columns;
            in >> rows;
            if (!ParseRange(rows, section.FirstRow, section.LastRow)) return "bad @rows: " + raw;
            section.LastColumn = screenColumns;
            if (in >> cols) {
                if (cols != "cols" || !(in >> columns) ||
                    !ParseRange(columns, section.FirstColumn, section.LastColumn)) {
                    return "bad @rows: " + raw;
                }
            }
            picture.Sections.push_back(section);
        } else if (directive == "@cursor") {
            int row = 0, column = 0;
            char comma = 0;
            if (!(in >> row >> comma >> column) || comma != ',') return "bad @cursor: " + raw;
            picture.Cursor = std::make_pair(row, column);
        } else if (directive == "@attrs") {
            if (picture.Sections.empty()) return "@attrs before any @rows";
            Section& section = picture.Sections.back();
            section.HasAttrs = true;
            if (!ParseLegend(in, section.AttrLegend)) return "bad @attrs legend: " + raw;
        } else if (directive == "@glyphs") {
            if (!ParseLegend(in, picture.Glyphs)) return "bad @glyphs legend: " + raw;
        } else {
            return "unknown line: " + raw;
        }
    }
    for (const Section& section : picture.Sections) {
        const int rowCount = section.LastRow - section.FirstRow + 1;
        const int columnCount = section.LastColumn - section.FirstColumn + 1;
        size_t rows = static_cast<size_t>(rowCount);
        size_t width = static_cast<size_t>(columnCount);
        if (section.FirstRow < 0 || section.LastRow > 24 || section.FirstColumn < 1 ||
            section.LastColumn > screenColumns) {
            return "@rows " + std::to_string(section.FirstRow) + "-" +
                   std::to_string(section.LastRow) + " cols " +
                   std::to_string(section.FirstColumn) + "-" + std::to_string(section.LastColumn) +
                   " lies outside the screen";
        }
        if (section.Rows.size() != rows) {
            return "@rows " + std::to_string(section.FirstRow) + "-" +
                   std::to_string(section.LastRow) + " needs " + std::to_string(rows) +
                   " rows, the picture has " + std::to_string(section.Rows.size());
        }
        if (section.HasAttrs && section.AttrRows.size() != rows) {
            return "@attrs needs " + std::to_string(rows) + " map lines, the picture has " +
                   std::to_string(section.AttrRows.size());
        }
        for (const std::string& row : section.Rows) {
            if (row.size() != width)
                return "row |" + row + "| is not " + std::to_string(width) + " columns wide";
        }
        for (const std::string& row : section.AttrRows) {
            if (row.size() != width)
                return "map line |" + row + "| is not " + std::to_string(width) + " columns wide";
            for (char letter : row) {
                if (!section.AttrLegend.count(letter))
                    return std::string("map letter '") + letter + "' is not in the @attrs legend";
            }
        }
    }
    return "";
}

std::string Hex(uint8_t byte)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

uint8_t ExpectedCharacter(const Picture& picture, char letter)
{
    auto glyph = picture.Glyphs.find(letter);
    return glyph != picture.Glyphs.end() ? glyph->second : static_cast<uint8_t>(letter);
}

// How an actual cell's byte is drawn in the notation: its glyph letter, the character itself
// when it stands for itself, or '?' with a note of the byte.
char Draw(uint8_t byte, const std::map<char, uint8_t>& legend, bool literal,
          std::vector<std::string>& notes, const std::string& where)
{
    for (const auto& [letter, value] : legend) {
        if (value == byte) return letter;
    }
    if (literal && byte >= 0x20 && byte < 0x7F && !legend.count(static_cast<char>(byte))) {
        return static_cast<char>(byte);
    }
    notes.push_back(where + " is " + Hex(byte) + "h");
    return '?';
}

void AppendRow(std::ostringstream& out, const std::string& row, const std::string& marks)
{
    out << "    |" << row << "|\n";
    if (marks.find('^') != std::string::npos) out << "     " << marks << "\n";
}
}  // namespace

::testing::AssertionResult ScreenMatches(const Headless& machine, std::string_view text)
{
    Picture picture;
    std::string problem = Parse(text, machine.Columns(), picture);
    if (!problem.empty()) return ::testing::AssertionFailure() << "bad screen picture: " << problem;

    bool same = true;
    std::ostringstream expected, actual;
    std::vector<std::string> notes;
    for (const Section& section : picture.Sections) {
        std::string header = "    @rows " + std::to_string(section.FirstRow) + "-" +
                             std::to_string(section.LastRow) + " cols " +
                             std::to_string(section.FirstColumn) + "-" +
                             std::to_string(section.LastColumn) + "\n";
        expected << header;
        actual << header;
        std::vector<std::pair<std::string, std::string>> actualAttrs;
        for (int row = section.FirstRow; row <= section.LastRow; ++row) {
            const std::string& want = section.Rows[row - section.FirstRow];
            std::string got, marks, gotAttr, attrMarks;
            for (int column = section.FirstColumn; column <= section.LastColumn; ++column) {
                size_t i = static_cast<size_t>(column - section.FirstColumn);
                std::string where = "row " + std::to_string(row) + " col " + std::to_string(column);
                uint8_t cell = machine.CharAt(row, column - 1);
                got += Draw(cell, picture.Glyphs, true, notes, where);
                bool differs = cell != ExpectedCharacter(picture, want[i]);
                marks += differs ? '^' : ' ';
                if (section.HasAttrs) {
                    uint8_t attr = machine.AttrAt(row, column - 1);
                    char letter = section.AttrRows[row - section.FirstRow][i];
                    gotAttr +=
                        Draw(attr, section.AttrLegend, false, notes, "attribute at " + where);
                    bool attrDiffers = attr != section.AttrLegend.at(letter);
                    attrMarks += attrDiffers ? '^' : ' ';
                    same = same && !attrDiffers;
                }
                same = same && !differs;
            }
            expected << "    |" << want << "|\n";
            AppendRow(actual, got, marks);
            actualAttrs.emplace_back(gotAttr, attrMarks);
        }
        if (section.HasAttrs) {
            std::string legend;
            for (const auto& [letter, value] : section.AttrLegend)
                legend += std::string(" ") + letter + "=" + Hex(value);
            expected << "    @attrs" << legend << "\n";
            actual << "    @attrs" << legend << "\n";
            for (const std::string& row : section.AttrRows) expected << "    |" << row << "|\n";
            for (const auto& [row, marks] : actualAttrs) AppendRow(actual, row, marks);
        }
    }
    if (picture.Cursor) {
        int row = machine.CursorScreenRow();
        int column = machine.CursorScreenColumn() + 1;
        expected << "    @cursor " << picture.Cursor->first << "," << picture.Cursor->second
                 << "\n";
        actual << "    @cursor " << row << "," << column << "\n";
        if (picture.Cursor != std::make_pair(row, column)) {
            same = false;
            actual << "     ^ the cursor differs\n";
        }
    }
    if (same) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << "the screen differs from the picture\nexpected:\n"
            << expected.str() << "actual:\n"
            << actual.str();
    for (const std::string& note : notes) failure << "    (" << note << ")\n";
    return failure;
}

std::string Visible(std::string_view bytes)
{
    static const std::map<uint8_t, const char*> Names = {
        {0x07, "BEL"},  {0x08, "BS"},  {0x09, "HT"},  {0x0A, "LF"},  {0x0B, "VT"},
        {0x0C, "FF"},   {0x0D, "CR"},  {0x0E, "SO"},  {0x0F, "SI"},  {0x11, "XON"},
        {0x13, "XOFF"}, {0x18, "CAN"}, {0x1A, "SUB"}, {0x1B, "ESC"}, {0x7F, "DEL"},
    };
    std::string out;
    for (char c : bytes) {
        auto byte = static_cast<uint8_t>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
            continue;
        }
        auto name = Names.find(byte);
        out += '<';
        out += name != Names.end() ? std::string(name->second) : Hex(byte);
        out += '>';
    }
    return out;
}

ScreenSnapshot Take(const Headless& machine)
{
    ScreenSnapshot s;
    for (int row = 0; row < 25; ++row) {
        s.Rows.push_back(machine.ScreenRowText(row));
        std::vector<uint8_t> attributes;
        for (int column = 0; column < machine.Columns(); ++column)
            attributes.push_back(machine.AttrAt(row, column));
        s.Attributes.push_back(attributes);
    }
    s.CursorRow = machine.CursorScreenRow();
    s.CursorColumn = machine.CursorScreenColumn();
    return s;
}
