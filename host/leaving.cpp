// The way out, after the exit chain has run (F10, a fatal error, a terminating signal): the
// user's terminal and the serial devices get their settings back, and what the program wrote to
// the console (its fatal message) is printed on standard error.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host.h"

void LeaveHost(uint8_t exitCode)
{
    StopMonitor();
    CloseLines();
    // The console text is the PC's teletype output: CR LF line ends, the message after an empty
    // line. Standard error gets it as lines of its own.
    std::string text;
    for (char c : ConsoleText()) {
        if (c != '\r') text += c;
    }
    size_t first = text.find_first_not_of('\n');
    if (first != std::string::npos) {
        text.erase(0, first);
        if (text.back() != '\n') text += '\n';
        std::fputs(text.c_str(), stderr);
    }
    std::fflush(stderr);
    std::exit(exitCode);
}
