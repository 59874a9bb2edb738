// What the user's terminal's description says it can do, read once curses has taken the
// terminal: whether it can move its cursor (without that the PC screen cannot be drawn), and how
// a text reaches its title. Kept apart from monitor.cpp because <term.h> names every capability
// as a macro.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/monitor.h"  // before <term.h>, whose capability macros would rename its words

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace {

bool Present(const char* capability)
{
    return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}

// Terminals whose descriptions leave the title out but that take it as xterm does (OSC 2).
bool TakesXtermTitle()
{
    if (tigetflag(const_cast<char*>("XT")) > 0) return true;
    const char* name = std::getenv("TERM");
    if (name == nullptr) return false;
    for (const char* family : {"xterm", "rxvt", "screen", "tmux"}) {
        if (std::strncmp(name, family, std::strlen(family)) == 0) return true;
    }
    return false;
}

}  // namespace

bool TerminalDescribed(const char* name)
{
    // A description looked up as every curses program finds it, then let go again; the one in
    // use (if any) stays the current one.
    TERMINAL* current = cur_term;
    int error = 0;
    bool found = setupterm(name, STDOUT_FILENO, &error) == OK;
    if (found) del_curterm(cur_term);
    set_curterm(current);
    return found;
}

bool TerminalAddressesCursor()
{
    return Present(tigetstr(const_cast<char*>("cup")));
}

bool TerminalRestoresTitle()
{
    // The title stack's pop (XTWINOPS 23) in the sequence that leaves the alternate screen.
    const char* leave = tigetstr(const_cast<char*>("rmcup"));
    return Present(leave) && std::strstr(leave, "\033[23;") != nullptr;
}

bool WriteTerminalTitle(const std::string& text)
{
    const char* to = tigetstr(const_cast<char*>("tsl"));
    const char* from = tigetstr(const_cast<char*>("fsl"));
    const char* start = nullptr;
    const char* end = nullptr;
    if (Present(to) && Present(from)) {
        start = std::strchr(to, '%') != nullptr ? tiparm(to, 0) : to;  // a status line's column
        end = from;
    } else if (TakesXtermTitle()) {
        start = "\033]2;";
        end = "\007";
    } else {
        return false;
    }
    // Written between two of curses' updates, when its own output holds nothing.
    std::string title = start;
    for (char c : text) title += (c >= 0x20 && c < 0x7F) ? c : ' ';
    title += end;
    putp(title.c_str());
    std::fflush(stdout);
    return true;
}
