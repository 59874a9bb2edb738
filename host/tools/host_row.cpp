// The host's row: one row of the user's terminal that the host's menu, its prompts and a
// program's progress are written on, in reverse. It is the row below the PC's screen where the
// terminal has one (where the lines' note goes otherwise), else the PC's last row, which is
// drawn again from video memory when the row is taken away: the PC's picture comes back exactly.
// Much of what it shows came from outside MORDAK (a program's standard error, a file name a far
// sender chose, a name found in the download directory): every byte of it that is no printable
// character of the terminal's shows as '?', so nothing on the row can act on the terminal.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <cwchar>
#include <cwctype>

#include "host/monitor.h"
#include "host/tools/host_tools.h"

namespace {

constexpr int ScreenRows = 25;

bool Shown = false;
std::string Text;
int Cursor = -1;

int HostRow()
{
    return LINES > ScreenRows ? ScreenRows : LINES - 1;
}

// `text` as the row shows it in at most `width` cells, padded to them: each character the
// terminal prints as it is (in the locale's encoding, the monitor's UTF-8), every other byte (a
// control, DEL, a C1 control raw or encoded, a broken sequence) as '?'. `cursor` comes in as a
// byte of `text` and goes out as the cell it is drawn in.
std::string RowText(const std::string& text, int width, int& cursor)
{
    std::string line;
    int cells = 0;
    int cursorCell = -1;
    std::mbstate_t state{};
    for (size_t at = 0; at < text.size();) {
        if (static_cast<int>(at) == cursor) cursorCell = cells;
        wchar_t character = 0;
        const size_t length = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
        const bool sequence = length != 0 && length <= text.size() - at;
        const int shown =
            sequence && std::iswprint(static_cast<wint_t>(character)) ? wcwidth(character) : -1;
        if (shown < 1) {
            state = std::mbstate_t{};
            if (cells + 1 > width) break;
            line += '?';
            cells += 1;
            at += 1;
            continue;
        }
        if (cells + shown > width) break;
        line.append(text, at, length);
        cells += shown;
        at += length;
    }
    if (cursor >= static_cast<int>(text.size())) cursorCell = cells;
    cursor = cursorCell;
    line.append(static_cast<size_t>(width - cells), ' ');
    return line;
}

void Draw()
{
    if (!MonitorStarted() || LINES < 1) return;
    const int row = HostRow();
    // The terminal's last cell is left alone: writing it would scroll some terminals.
    const int width = row == LINES - 1 ? COLS - 1 : COLS;
    if (width < 1) return;
    int cursor = Cursor;
    const std::string line = " " + RowText(Text, width - 1, cursor);
    attron(A_REVERSE);
    mvaddstr(row, 0, line.c_str());
    attroff(A_REVERSE);
    if (Cursor >= 0 && cursor >= 0 && cursor + 1 < width) {
        move(row, cursor + 1);
        curs_set(1);
    } else {
        curs_set(0);
    }
    refresh();
}

}  // namespace

void ShowHostRow(const std::string& text, int cursorColumn)
{
    Shown = true;
    Text = text;
    Cursor = cursorColumn;
    Draw();
}

void RedrawHostRow()
{
    if (Shown) Draw();
}

void HideHostRow()
{
    if (!Shown) return;
    Shown = false;
    Text.clear();
    DrawMonitor(true);
}
