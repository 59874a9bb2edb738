// The way out, after the exit chain has run (F10, a fatal error, a terminating signal): the
// user's terminal and the serial devices get their settings back, and what the program wrote to
// the console (its fatal message) is printed on standard error. An allocation that cannot be
// supplied takes the same way out, as the run-time library's heap error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "host/event_pump.h"
#include "host/fatal_advice.h"
#include "host/lines/com_lines.h"
#include "host/monitor.h"
#include "host/session/session.h"
#include "host/tools/host_tools.h"

namespace {

// Held until memory runs out, so that the way out has room to run.
constexpr size_t ReserveBytes = size_t{1} << 20;
void* Reserve = nullptr;

void OutOfMemory()
{
    std::set_new_handler(nullptr);  // a failure on the way out throws
    ::operator delete(Reserve);
    Reserve = nullptr;
    HeapExhausted();
}

}  // namespace

void InstallOutOfMemoryExit()
{
    if (Reserve == nullptr) Reserve = ::operator new(ReserveBytes);
    std::set_new_handler(OutOfMemory);
}

void LeaveHost(uint8_t exitCode)
{
    EndHostTools();
    StopMonitor();
    CloseLines();
    EndSession();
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
        // After a fatal message, which file it was and what to do, in the host's words.
        const std::string setupFile = access("MORDAK.SET", F_OK) == 0 ? "MORDAK.SET" : "";
        const std::string advice =
            exitCode == 1 ? FatalAdvice(text, setupFile, "MORDAK.LOG") : std::string();
        if (!advice.empty()) std::fprintf(stderr, "mordak: %s\n", advice.c_str());
    }
    std::fflush(stderr);
    std::exit(exitCode);
}
