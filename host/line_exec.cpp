// exec:COMMAND: a program on a pseudo-terminal of 80x24 with TERM=vt100 and LC_CTYPE=C, run by
// /bin/sh -c. When the program ends the line falls silent and MORDAK goes on until F10; the
// program is reaped.
#include <errno.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "host/lines.h"

namespace {

constexpr unsigned short ExecRows = 24;
constexpr unsigned short ExecColumns = 80;

constexpr const char* LocaleCategories[] = {
    "LC_COLLATE", "LC_MESSAGES", "LC_MONETARY",  "LC_NUMERIC",     "LC_TIME",          "LC_PAPER",
    "LC_NAME",    "LC_ADDRESS",  "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};

// A VT100 shows single bytes, not UTF-8: the program's character type is the plain C one, so it
// writes ASCII (line drawing through the VT100's own character sets) and no multi-byte character
// lands on the screen as several code page 437 glyphs. The rest of the user's locale stays; an
// LC_ALL, which would override LC_CTYPE, is given as LANG with no other category beside it.
void KeepLocaleButCharacterType()
{
    if (const char* all = getenv("LC_ALL"); all != nullptr && *all != '\0') {
        setenv("LANG", all, 1);
        for (const char* category : LocaleCategories) unsetenv(category);
    }
    unsetenv("LC_ALL");
    setenv("LC_CTYPE", "C", 1);
}

}  // namespace

bool OpenExecLine(HostLine& line, std::string& message)
{
    struct winsize size {};
    size.ws_row = ExecRows;
    size.ws_col = ExecColumns;
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        message = std::string("cannot start a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    if (child == 0) {
        ResetSignalsInChild();
        setenv("TERM", "vt100", 1);
        KeepLocaleButCharacterType();
        unsetenv("COLUMNS");
        unsetenv("LINES");
        execl("/bin/sh", "sh", "-c", line.Spec.Target.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    line.Fd = master;
    line.Child = child;
    return true;
}

void EndExecLine(HostLine& line)
{
    if (line.Fd >= 0) close(line.Fd);
    line.Fd = -1;
    ReapExecLine(line);
}

void ReapExecLine(HostLine& line)
{
    if (line.Child > 0 && waitpid(line.Child, nullptr, WNOHANG) == line.Child) line.Child = -1;
}

void CloseExecLine(HostLine& line)
{
    // Closing the master hangs up the program's terminal; the program is told so directly as
    // well, in case it has let go of its terminal.
    if (line.Child > 0) kill(line.Child, SIGHUP);
    EndExecLine(line);
}
