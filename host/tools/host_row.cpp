// The host's row: one row of the user's terminal that the host's menu, its prompts and a
// program's progress are written on, in reverse. It is the row below the PC's screen where the
// terminal has one (where the lines' note goes otherwise), else the PC's last row, which is
// drawn again from video memory when the row is taken away: the PC's picture comes back exactly.
#define NCURSES_WIDECHAR 1
#include <curses.h>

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

void Draw()
{
    if (!MonitorStarted() || LINES < 1) return;
    const int row = HostRow();
    // The terminal's last cell is left alone: writing it would scroll some terminals.
    const int width = row == LINES - 1 ? COLS - 1 : COLS;
    std::string line = " " + Text;
    if (static_cast<int>(line.size()) < width)
        line.append(static_cast<size_t>(width - static_cast<int>(line.size())), ' ');
    attron(A_REVERSE);
    mvaddnstr(row, 0, line.c_str(), width);
    attroff(A_REVERSE);
    if (Cursor >= 0 && Cursor + 1 < width) {
        move(row, Cursor + 1);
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
