// The monitor: the visible video memory drawn in the user's terminal with ncursesw, at its top
// left, the rest of the terminal blank. 25 rows (24 below) of the screen's columns (0-based screen
// rows and columns); each cell's character through code page 437, its attribute as colours (bits
// 0-3 foreground with intensity, 4-6 background, 7 blink), in mode 7 as the monochrome renditions;
// the BIOS cursor as the terminal's cursor, hidden when it is below row 24. Only cells that
// changed since the last drawing are drawn again, each in its own colours (never the terminal's
// defaults). The lines' state goes in the title and on the row below the screen. A terminal of
// exactly 24 rows shows the PC's rows 1-24, the terminal's own, and the status line's legend
// goes to the title instead.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/key_decoder.h"
#include "host/monitor.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/pc_hardware.h"

namespace {

constexpr int ScreenRows = 25;
constexpr int TerminalRows = 24;  // the PC's rows 1-24, below the status line

// PC colour order (black, blue, green, cyan, red, magenta, brown, light grey) in curses' order.
constexpr short CursesColours[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class Palette : uint8_t {
    None,         // no colours: renditions only
    Eight,        // 8 colours, intensity as bold
    EightShared,  // 8 colours, only 63 pairs besides pair 0: black on black is drawn as blanks
    Sixteen,      // 16 foreground colours, intensity as the bright ones
};

bool Started = false;
Palette Colours = Palette::None;
uint8_t BackspaceByte = 0x7F;

// What was last drawn: one word a cell (character | attribute << 8), the cursor, the mode.
std::vector<uint16_t> Drawn;
int DrawnColumns = 0;
uint8_t DrawnMode = 0xFF;
int DrawnCursorRow = -1;
int DrawnCursorColumn = -1;
bool NoticeShown = false;
int DrawnTop = 0;  // the PC's row drawn on the terminal's first: 1 while the legend is in the title
std::string Legend;  // the status line's text, while it is in the title

// The text beside the PC's screen (the lines' state), and what of it the terminal shows.
std::string Note;
bool NoteDue = false;    // the note changed, or the row below the screen was wiped
std::string TitleShown;  // empty: the title was never written

short PairFor(int foreground, int background)
{
    switch (Colours) {
        case Palette::Sixteen: return static_cast<short>(1 + foreground * 8 + background);
        case Palette::Eight: return static_cast<short>(1 + (foreground & 7) * 8 + background);
        case Palette::EightShared: {
            int index = (foreground & 7) * 8 + background;
            return static_cast<short>(index == 0 ? 7 * 8 : index);  // 00h: blanks in 07h's pair
        }
        case Palette::None: break;
    }
    return 0;
}

void InitialisePairs()
{
    if (!has_colors() || start_color() == ERR) return;
    // Pair 0 stays the terminal's own colours, whatever they are, and no PC cell is drawn in it:
    // curses then never takes a cell of black or light grey for one it may leave in the
    // terminal's defaults (a hole on any theme whose background is not pure black).
    use_default_colors();
    if (COLORS >= 16 && COLOR_PAIRS >= 1 + 16 * 8) {
        Colours = Palette::Sixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 1 + 8 * 8) {
        Colours = Palette::Eight;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
        Colours = Palette::EightShared;
    } else {
        return;
    }
    int foregrounds = Colours == Palette::Sixteen ? 16 : 8;
    for (int fg = 0; fg < foregrounds; ++fg) {
        for (int bg = 0; bg < 8; ++bg) {
            if (Colours == Palette::EightShared && fg == 0 && bg == 0) continue;  // folded
            short pair = PairFor(fg, bg);
            short colour = static_cast<short>(CursesColours[fg & 7] + (fg >= 8 ? 8 : 0));
            init_pair(pair, colour, CursesColours[bg]);
        }
    }
}

struct Rendition {
    attr_t Attributes = A_NORMAL;
    short Pair = 0;
    bool Invisible = false;
};

// Mode 7 (and a terminal without colours): 00h invisible, 01h underline, 70h reverse, 07h
// normal, with 08h bright and 80h blink on top.
Rendition MonochromeRendition(uint8_t attribute, bool colourMode)
{
    Rendition r;
    int foreground = attribute & 0x07;
    int background = (attribute >> 4) & 0x07;
    r.Pair = Colours == Palette::None ? short{0} : PairFor(7, 0);
    if (foreground == 0 && background == 0) {
        r.Invisible = true;
        return r;
    }
    if (background != 0 && (colourMode || (background == 7 && foreground == 0)))
        r.Attributes |= A_REVERSE;
    else if (!colourMode && foreground == 1 && background == 0)
        r.Attributes |= A_UNDERLINE;
    if (attribute & 0x08) r.Attributes |= A_BOLD;
    if (attribute & 0x80) r.Attributes |= A_BLINK;
    return r;
}

Rendition RenditionFor(uint8_t attribute, uint8_t mode)
{
    if (mode == VideoModeMonochrome || Colours == Palette::None)
        return MonochromeRendition(attribute, mode != VideoModeMonochrome);
    Rendition r;
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    r.Pair = PairFor(foreground, background);
    if (Colours == Palette::EightShared && (attribute & 0x77) == 0) {
        r.Invisible = true;  // black on black shares light grey on black's pair, as blanks
        return r;
    }
    if ((attribute & 0x08) && Colours != Palette::Sixteen) r.Attributes |= A_BOLD;
    if (attribute & 0x80) r.Attributes |= A_BLINK;
    return r;
}

void DrawCell(int row, int column, uint16_t cell, uint8_t mode)
{
    Rendition r = RenditionFor(static_cast<uint8_t>(cell >> 8), mode);
    wchar_t glyph[2] = {static_cast<wchar_t>(Cp437Unicode[cell & 0xFF]), L'\0'};
    if (r.Invisible) glyph[0] = L' ';
    cchar_t drawn;
    setcchar(&drawn, glyph, r.Attributes, r.Pair, nullptr);
    mvadd_wch(row, column, &drawn);
}

bool LargeEnough(int columns)
{
    return LINES >= TerminalRows && COLS >= columns;
}

// The first PC row the terminal shows: the status line only where there are 25 rows or more.
int TopRow()
{
    return LINES >= ScreenRows ? 0 : 1;
}

// The status line's text for the title: its characters, the blanks at its ends left out and
// runs of blanks made two.
std::string LegendOf(const std::vector<uint16_t>& cells, int columns)
{
    std::string text;
    for (int column = 0; column < columns; ++column) {
        const uint8_t c = static_cast<uint8_t>(cells[static_cast<size_t>(column)] & 0xFF);
        const char shown = c > 0x20 && c < 0x7F ? static_cast<char>(c) : ' ';
        if (shown == ' ' && (text.empty() || text.ends_with("  "))) continue;
        text += shown;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void ShowNotice(int columns)
{
    erase();
    char text[224];
    std::snprintf(text, sizeof text,
                  "MORDAK needs a terminal of at least %d columns and %d rows; this one has %d "
                  "columns and %d rows. Please make it larger. Until then keys are ignored, "
                  "all but F10.",
                  columns, TerminalRows, COLS, LINES);
    // Word-wrapped into what there is.
    int row = 0;
    const char* p = text;
    while (*p != '\0' && row < LINES) {
        int length = static_cast<int>(std::strlen(p));
        int take = length <= COLS ? length : COLS;
        if (take < length) {
            int space = take;
            while (space > 0 && p[space] != ' ') --space;
            if (space > 0) take = space;
        }
        mvaddnstr(row++, 0, p, take);
        p += take;
        while (*p == ' ') ++p;
    }
    curs_set(0);
    refresh();
    NoticeShown = true;
}

// The note in the title and, where the terminal has the room, on the row below the PC's screen.
void DrawNote(bool rowFree)
{
    std::string title = Note.empty() ? "MORDAK" : "MORDAK - " + Note;
    if (!Legend.empty()) title += " - " + Legend;
    if (title != TitleShown && (!TitleShown.empty() || !Note.empty() || !Legend.empty())) {
        WriteTerminalTitle(title);
        TitleShown = title;
    }
    if (rowFree && LINES > ScreenRows) {
        move(ScreenRows, 0);
        clrtoeol();
        if (!Note.empty()) {
            attron(A_REVERSE);
            mvaddnstr(ScreenRows, 0, (" " + Note + " ").c_str(), COLS);
            attroff(A_REVERSE);
        }
    }
    NoteDue = false;
}

uint16_t CellAt(const uint8_t* memory, const DisplayState& display, int index)
{
    if (!display.PictureOn || memory == nullptr) return 0x0000;  // the picture is switched off
    return static_cast<uint16_t>(memory[2 * index] | memory[2 * index + 1] << 8);
}

void PlaceCursor(const DisplayState& display)
{
    bool visible = display.CursorRow >= DrawnTop && display.CursorRow < ScreenRows &&
                   display.CursorColumn < display.Columns;
    if (visible) {
        move(display.CursorRow - DrawnTop, display.CursorColumn);
        curs_set(1);
        DrawnCursorRow = display.CursorRow;
        DrawnCursorColumn = display.CursorColumn;
    } else {
        curs_set(0);
        DrawnCursorRow = ScreenRows;
        DrawnCursorColumn = 0;
    }
}

// The terminal's Backspace byte: its erase character as the terminal driver had it.
uint8_t EraseCharacter()
{
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) == 0 && modes.c_cc[VERASE] == 0x08) return 0x08;
    return 0x7F;
}

// Why curses could not take the terminal: it reads the terminal's description from a file, so
// a process without a descriptor to spare (or out of memory) fails there; otherwise the terminal
// type is missing or has no description.
std::string TerminalRefusal(int error)
{
    const char* type = std::getenv("TERM");
    const bool typed = type != nullptr && *type != '\0';
    const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe >= 0) {
        close(probe);
    } else if (errno == EMFILE || errno == ENFILE) {
        error = errno;
    }
    if (error == EMFILE || error == ENFILE || error == ENOMEM) {
        return std::string("cannot read the description of TERM=") + (typed ? type : "") + ": " +
               std::strerror(error);
    }
    if (!typed) return "cannot use this terminal: TERM is not set";
    return std::string("cannot use this terminal: no description of TERM=") + type;
}

}  // namespace

bool StartMonitor(std::string& message)
{
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        message = "standard input and output must be a terminal";
        return false;
    }
    // The glyphs go out as UTF-8. Where the locale names no UTF-8 character set, C.UTF-8 is
    // taken: terminals speak UTF-8 today, and the pictures of code page 437 need it.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    BackspaceByte = EraseCharacter();
    errno = 0;
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        message = TerminalRefusal(errno);
        return false;
    }
    if (!TerminalAddressesCursor()) {
        endwin();
        const char* name = std::getenv("TERM");
        message = std::string("this terminal (TERM=") + (name != nullptr ? name : "") +
                  ") cannot move its cursor, which MORDAK needs to draw the PC's screen";
        return false;
    }
    // Until its first refresh after an endwin, curses counts its screen as never started and
    // writes out what it has at every cursor move, so that a redraw went out in one write a
    // row. After this pair (before the modes are set, which endwin would undo) a redraw is one
    // write.
    endwin();
    refresh();
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    typeahead(-1);         // the terminal's bytes are read by the event pump, never here
    keypad(stdscr, TRUE);  // application keypad mode: the keypad sends ESC O p ... y
    meta(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    InitialisePairs();
    Started = true;
    Drawn.clear();
    DrawnMode = 0xFF;
    DrawnTop = 0;
    Legend.clear();
    NoticeShown = false;
    NoteDue = !Note.empty();
    TitleShown.clear();
    erase();
    refresh();
    return true;
}

void StopMonitor()
{
    if (!Started) return;
    Started = false;
    keypad(stdscr, FALSE);
    curs_set(1);
    endwin();
    // A title MORDAK wrote goes with it. A terminal without a title stack (tmux, screen) cannot
    // say what its title was before, so it is left empty rather than naming a silent line of a
    // MORDAK that has ended.
    if (!TitleShown.empty() && !TerminalRestoresTitle()) WriteTerminalTitle("");
    std::fflush(stdout);
}

bool MonitorStarted()
{
    return Started;
}

bool MonitorChanged()
{
    if (!Started) return false;
    DisplayState display = InspectDisplay();
    if (NoteDue) return true;
    if (!LargeEnough(display.Columns)) return !NoticeShown;
    if (NoticeShown || display.Columns != DrawnColumns || display.Mode != DrawnMode ||
        TopRow() != DrawnTop)
        return true;
    bool visible = display.CursorRow >= DrawnTop && display.CursorRow < ScreenRows &&
                   display.CursorColumn < display.Columns;
    if (visible ? display.CursorRow != DrawnCursorRow || display.CursorColumn != DrawnCursorColumn
                : DrawnCursorRow != ScreenRows)
        return true;
    const uint8_t* memory = DisplayMemory();
    for (int i = 0; i < ScreenRows * display.Columns; ++i) {
        if (CellAt(memory, display, i) != Drawn[i]) return true;
    }
    return false;
}

void DrawMonitor(bool force)
{
    if (!Started) return;
    DisplayState display = InspectDisplay();
    int columns = display.Columns;
    if (!LargeEnough(columns)) {
        if (force || !NoticeShown) ShowNotice(columns);
        if (NoteDue) {
            DrawNote(false);
            refresh();
        }
        return;
    }
    if (force || NoticeShown || columns != DrawnColumns || display.Mode != DrawnMode ||
        TopRow() != DrawnTop) {
        erase();
        // No cell drawn yet.
        Drawn.assign(static_cast<size_t>(ScreenRows) * static_cast<size_t>(columns), 0xFFFF);
        DrawnColumns = columns;
        DrawnMode = display.Mode;
        DrawnTop = TopRow();
        NoticeShown = false;
        NoteDue = true;
        if (force) clearok(curscr, TRUE);
    }
    const uint8_t* memory = DisplayMemory();
    for (int row = 0; row < ScreenRows; ++row) {
        for (int column = 0; column < columns; ++column) {
            int index = row * columns + column;
            uint16_t cell = CellAt(memory, display, index);
            if (cell == Drawn[index]) continue;
            if (row >= DrawnTop) DrawCell(row - DrawnTop, column, cell, display.Mode);
            Drawn[index] = cell;
        }
    }
    // The status line not shown is the title's: its legend, and back on the screen when the
    // terminal has grown.
    const std::string legend = DrawnTop > 0 ? LegendOf(Drawn, columns) : std::string();
    if (legend != Legend) {
        Legend = legend;
        NoteDue = true;
    }
    if (NoteDue) DrawNote(true);
    PlaceCursor(display);
    wnoutrefresh(stdscr);
    doupdate();
}

void ResizeMonitor()
{
    if (!Started) return;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    DrawMonitor(true);
}

void ContinueMonitor()
{
    if (!Started) return;
    reset_prog_mode();
    keypad(stdscr, TRUE);
    ResizeMonitor();
}

void SuspendMonitor()
{
    if (!Started) return;
    def_prog_mode();
    endwin();
}

void ShowMonitorNote(const std::string& text)
{
    if (text == Note) return;
    Note = text;
    NoteDue = true;
}

bool MonitorTooSmall()
{
    return Started && !LargeEnough(InspectDisplay().Columns);
}

uint8_t TerminalBackspaceByte()
{
    return BackspaceByte;
}

void SoundSpeaker(uint16_t frequencyHz)
{
    // The bell (880 Hz) and the error tone (324 Hz) ring the terminal's bell; the key click
    // (KeyClickHz) is too short to be worth a bell of its own and stays silent.
    if (!Started || frequencyHz == 0 || frequencyHz == KeyClickHz) return;
    beep();
}
