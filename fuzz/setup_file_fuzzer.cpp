// Fuzz target: any 0 to 64 bytes as the setup file "MORDAK.SET". Each input runs on a headless
// machine of its own, which powers on and loads the program afresh (ProgramReload), all in the
// fuzzer's process: the program starts with the file, opens every setup screen and leaves it,
// saves on the File screen and ends with F10, checking on the way
//   - the start-up: a file shorter than 26 bytes ends it with "IO error reading setup file", a
//     port other than 1 or 2 or a speed without a divisor with "could not open com port", both
//     with exit code 1; any other file starts the terminal;
//   - each screen: every cell holds the frame's texts, the item lines' prefixes and values
//     (the name of the value in its name table, or for a value past the table's end its
//     number; the Parity text as loaded) and blanks, in the frame's attributes;
//   - leaving each screen gives the terminal screen and cursor back unchanged;
//   - the save writes exactly the 26 bytes loaded (the origin mode byte cleared, as the
//     start-up's reset does, and the retrace wait's, see RunProgram);
//   - F10 ends the program with exit code 0.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.h"
#include "files/files.h"
#include "headless/headless.h"
#include "headless/setup_image.h"
#include "keyboard/keyboard.h"
#include "screen/screen.h"

namespace {

constexpr size_t MaxFileBytes = 64;

std::string Failure;  // the first check that failed for this input

void Expect(bool holds, const std::string& what)
{
    if (!holds && Failure.empty()) Failure = what;
}

std::string Number(uint32_t value, size_t minimumLength = 1)
{
    std::string text = std::to_string(value);
    if (text.size() < minimumLength) text.resize(minimumLength, ' ');
    return text;
}

// The value text of a setting with a name table: its name, or past the table's end its number
// (the blanks that may follow it are checked with the rest of the row).
template <size_t N>
std::string Name(const std::array<std::string_view, N>& table, uint8_t value)
{
    return value < N ? std::string(table[value]) : std::to_string(value);
}

struct ItemLine {
    uint16_t Row;
    std::string Text;
};

struct SetupScreen {
    KeyCode Key;
    std::string Title;
    std::vector<ItemLine> Items;
};

// What each screen shows for the record as it stands when the screen opens.
std::vector<SetupScreen> ExpectedScreens()
{
    const SetupRecordFields& r = SetupRecord;
    return {
        {KeyF5,
         "Communications",
         {{5, " F1)  COM port  = " + Number(r.ComPort)},
          {7, " F2)  Baud rate = " + Number(r.BaudRate, 5)},
          {9, " F3)  Parity    = " + std::string(ParityText())},
          {11, " F4)  Data bits = " + Number(r.DataBits)},
          {13, " F5)  Stop bits = " + Number(r.StopBits)}}},
        {KeyF6,
         "Video",
         {{5, " F1)  Video Snow Retrace Wait = " + Name(OnOffNames, r.SnowCheck)},
          {7, " F2)  Foreground Color = " + Name(ColourNames, r.ForegroundColor)},
          {9, " F3)  Background Color = " + Name(ColourNames, r.BackgroundColor)}}},
        {KeyF7,
         "KeyBoard",
         {{5, " F1)  BackSpace Interpretation = " + Name(BackspaceNames, r.BackspaceCode)},
          {7, " F2)  KeyClick is " + Name(OnOffNames, r.KeyClick)},
          {9, " F3)  Key Pad is set to " + Name(KeypadNames, r.KeypadApplication)}}},
        {KeyF8,
         "Emulation",
         {{7, " F1)  Origin Mode is " + Name(OriginNames, r.OriginMode)},
          {9, " F2)  Insert/Replace mode is set to " + Name(InsertNames, r.InsertMode)},
          {11, " F3)  Auto Wrap mode is " + Name(OnOffNames, r.AutoWrap)},
          {13, " F4)  New Line mode is " + Name(OnOffNames, r.NewLineMode)},
          {15, " F5)  Cursor is " + Name(CursorNames, r.CursorVisible)},
          {17, " F6)  Background is " + Name(ScreenNames, r.ScreenReverse)},
          {19, " F7)  Logical Screen width is " + Number(r.ScreenWidth) + " columns "}}},
        {KeyF9,
         "File",
         {{5,
           std::string(" F1)  Save Setup to ") + SetupFileName + std::string(SaveStatusNames[0])},
          {7, r.Logging != 0 ? std::string(" F2)  Logging incoming characters to ") + LogFileName
                             : std::string(" F2)  Logging of incoming characters is OFF") +
                                   std::string(12, ' ')}}},
    };
}

std::string RowText(const HeadlessMachine& m, int row)
{
    return m.ScreenRowText(row);
}

// Every cell of the screen: the title row in ReverseAttribute, the footer and the item lines in
// BaseAttribute, blanks everywhere else (their attribute is the erase's, not checked).
void CheckScreen(const HeadlessMachine& m, const SetupScreen& screen)
{
    const int columns = m.Columns();
    const ProgramView program = m.Program();
    std::vector<std::string> rows(25, std::string(columns, ' '));
    std::vector<std::vector<bool>> texts(25, std::vector<bool>(columns, false));
    auto place = [&](int row, int column, const std::string& text) {
        for (size_t i = 0; i < text.size() && column + static_cast<int>(i) < columns; ++i) {
            rows[row][column + i] = text[i];
            texts[row][column + i] = true;
        }
    };
    place(0, 0, screen.Title + "  Setup Mode,   Use the function keys to toggle settings");
    place(24, 2, "ESC) or F10)   Exit " + screen.Title + " Setup");
    for (const ItemLine& item : screen.Items) place(item.Row, 2, item.Text);
    for (int row = 0; row < 25; ++row) {
        // The messages are made only for a check that fails: this runs for every cell.
        const std::string shown = RowText(m, row);
        if (shown != rows[row]) {
            Expect(false, screen.Title + " screen row " + std::to_string(row) + " shows \"" +
                              shown + "\", not \"" + rows[row] + "\"");
        }
        const uint8_t* cells = DisplayMemory() + size_t{2} * row * columns;
        for (int column = 0; column < columns; ++column) {
            const uint8_t attribute = cells[2 * column + 1];
            if (row == 0 && attribute != program.ReverseAttribute) {
                Expect(false,
                       screen.Title + " screen: title row attribute " + std::to_string(attribute));
            } else if (row != 0 && texts[row][column] && attribute != program.BaseAttribute) {
                Expect(false, screen.Title + " screen: text attribute " +
                                  std::to_string(attribute) + " at row " + std::to_string(row));
            }
        }
    }
}

struct Picture {
    std::vector<uint8_t> Cells;
    int CursorRow = 0;
    int CursorColumn = 0;
    bool operator==(const Picture&) const = default;
};

Picture PictureOf(const HeadlessMachine& m)
{
    Picture picture;
    const uint8_t* cells = DisplayMemory();
    picture.Cells.assign(cells, cells + size_t{25} * m.Columns() * 2);
    picture.CursorRow = m.CursorScreenRow();
    picture.CursorColumn = m.CursorScreenColumn();
    return picture;
}

std::string Difference(const Picture& before, const Picture& after)
{
    if (before.CursorRow != after.CursorRow || before.CursorColumn != after.CursorColumn) {
        return "cursor " + std::to_string(before.CursorRow) + "," +
               std::to_string(before.CursorColumn) + " became " + std::to_string(after.CursorRow) +
               "," + std::to_string(after.CursorColumn);
    }
    for (size_t i = 0; i < before.Cells.size() && i < after.Cells.size(); ++i) {
        if (before.Cells[i] != after.Cells[i]) {
            const size_t cell = i / 2;
            return std::string(i % 2 ? "attribute" : "character") + " of cell " +
                   std::to_string(cell) + " " + std::to_string(before.Cells[i]) + " became " +
                   std::to_string(after.Cells[i]);
        }
    }
    return "the screen's size";
}

bool SpeedHasDivisor(uint16_t speed)
{
    for (uint16_t rate : BaudRates) {
        if (rate == speed) return true;
    }
    return false;
}

void CheckFatalEnd(const HeadlessMachine& m, std::string_view message)
{
    Expect(m.Ended(), "start-up went on although it had to end with " + std::string(message));
    Expect(m.ExitCode() == 1, "exit code " + std::to_string(m.ExitCode()) + " after a fatal error");
    Expect(m.Console().find("\r\n" + std::string(message) + "\r\n") != std::string::npos,
           "the console shows \"" + m.Console() + "\", not " + std::string(message));
}

void RunProgram(const std::string& file)
{
    HeadlessOptions options;
    options.Files[SetupFileName] = file;
    // A file that asks for the retrace wait starts on a monochrome adapter, whose start-up turns
    // the wait off: on a colour adapter every write of the screens would poll a display frame of
    // machine time, a hundred times slower, and the wait itself owes nothing to the file.
    const bool retraceWait = file.size() > SnowCheckAt && file[SnowCheckAt] != 0;
    if (retraceWait) options.Adapter = AdapterKind::Mda;
    HeadlessMachine m(options);
    if (file.size() < SetupFileBytes) return CheckFatalEnd(m, FatalSetupFileRead);
    const uint8_t port = static_cast<uint8_t>(file[0]);
    const uint16_t speed =
        static_cast<uint16_t>(static_cast<uint8_t>(file[1]) | static_cast<uint8_t>(file[2]) << 8);
    if ((port != 1 && port != 2) || !SpeedHasDivisor(speed)) {
        return CheckFatalEnd(m, FatalCouldNotOpenComPort);
    }
    Expect(!m.Ended(), "start-up ended: " + m.Console());
    if (m.Ended()) return;

    for (const SetupScreen& screen : ExpectedScreens()) {
        const Picture terminal = PictureOf(m);
        m.Press(screen.Key);
        m.RunUntilIdle();
        CheckScreen(m, screen);
        if (screen.Key == KeyF9) {
            m.Press(KeyF1);
            m.RunUntilIdle();
            const std::string done = RowText(m, 5).substr(2, 37);
            Expect(done == std::string(" F1)  Save Setup to ") + SetupFileName + " *DONE*",
                   "after F1 the File screen shows \"" + done + "\"");
        }
        m.Press(KeyEsc);
        m.RunUntilIdle();
        Expect(!m.Ended(), screen.Title + " screen ended the program: " + m.Console());
        if (m.Ended()) return;
        // The cells come back as they were, and the BIOS cursor stands at the terminal cursor
        // (which a damaged width may have kept from ever being placed before) or stays hidden.
        Picture expected = terminal;
        expected.CursorRow =
            SetupRecord.CursorVisible ? std::min<int>(m.Program().CursorRow, 25) : 25;
        expected.CursorColumn = SetupRecord.CursorVisible
                                    ? std::min<int>(m.Program().CursorColumn, m.Columns()) - 1
                                    : 0;
        const Picture after = PictureOf(m);
        if (!(after == expected)) {
            Expect(false, screen.Title +
                              " screen left the terminal changed: " + Difference(expected, after));
        }
    }

    std::string expected = file.substr(0, SetupFileBytes);
    expected[OriginModeAt] = 0;                  // the start-up's reset turns origin mode off
    if (retraceWait) expected[SnowCheckAt] = 0;  // and mode 7 the retrace wait
    const std::optional<std::string> saved = m.File(SetupFileName);
    Expect(saved.has_value() && saved->size() == SetupFileBytes,
           "the saved setup file has " + std::to_string(saved ? saved->size() : 0) + " bytes");
    Expect(saved == expected, "the saved setup file differs from the one loaded");

    m.Press(KeyF10);
    m.RunUntilEnd();
    Expect(m.ExitCode() == 0, "exit code " + std::to_string(m.ExitCode()) + " after F10");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > MaxFileBytes) return -1;  // not a setup file this target looks at
    Failure.clear();
    RunProgram(std::string(reinterpret_cast<const char*>(data), size));
    if (!Failure.empty()) {
        std::fprintf(stderr, "setup file fuzzer: %s\n", Failure.c_str());
        std::abort();
    }
    return 0;
}
