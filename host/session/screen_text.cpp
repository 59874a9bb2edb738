// The PC's screen as text for the script and the failure report: each cell's character as the
// PC shows it, in UTF-8 (00h and 20h a blank, 01h-1Fh and 7Fh their pictures, 80h-FFh as code
// page 437), every cell of a row, as mordak-replay prints it; and as the page of mordak-replay
// --html.
#include <cstdio>
#include <vector>

#include "host/session/script.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "tools/replay/html.h"

std::string ScreenRowUtf8(int row)
{
    const DisplayState display = InspectDisplay();
    const uint8_t* memory = DisplayMemory();
    std::string text;
    if (row < 0 || row >= ScreenRowCount) return text;
    for (int column = 0; column < display.Columns; ++column)
        AppendCp437Utf8(text, memory[(row * display.Columns + column) * 2]);
    return text;
}

std::string ScreenTextUtf8()
{
    std::string text;
    for (int row = 0; row < ScreenRowCount; ++row) text += ScreenRowUtf8(row) + "\n";
    return text;
}

int Utf8Characters(std::string_view text, size_t bytes)
{
    int characters = 0;
    for (size_t i = 0; i < bytes && i < text.size(); ++i) {
        if ((static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) ++characters;
    }
    return characters;
}

bool WriteScreenPage(const std::string& path, std::string& message)
{
    const DisplayState display = InspectDisplay();
    const uint8_t* memory = DisplayMemory();
    const size_t cells = static_cast<size_t>(ScreenRowCount * display.Columns) * 2;
    const std::vector<uint8_t> copy(memory, memory + cells);
    const std::string page = ScreenPage({.Cells = copy,
                                         .Columns = display.Columns,
                                         .Mode = display.Mode,
                                         .CursorRow = display.CursorRow,
                                         .CursorColumn = display.CursorColumn});
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written =
        file != nullptr && std::fwrite(page.data(), 1, page.size(), file) == page.size();
    const bool closed = file != nullptr && std::fclose(file) == 0;
    if (written && closed) return true;
    message = "--html " + path + ": cannot be written";
    return false;
}
