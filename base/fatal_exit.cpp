// The fatal exit: the one way out after an error the program cannot continue from. It writes
// one message line on the console (at the BIOS cursor) and ends with exit code 1; the exit
// chain still releases the serial port. It neither closes the log file nor restores the screen.
#include <algorithm>
#include <array>

#include "base/base.h"
#include "platform/platform.h"

namespace {

constexpr size_t MessageLimit = 255;       // the message is a string of at most 255 characters
constexpr uint8_t VideoModeNumber = 0x7F;  // bit 7 of the mode would keep the screen contents
constexpr char LineEnd[] = {'\r', '\n'};   // CR LF

}  // namespace

void FatalExit(std::string_view message)
{
    std::array<char, MessageLimit> copy{};
    const size_t length = std::min(message.size(), MessageLimit);
    std::copy_n(message.begin(), length, copy.begin());

    // Before ScreenInit there is no start-up mode: the message goes where the cursor stands.
    // After it, setting the mode again clears the screen and puts the cursor top left.
    if (Startup.VideoMode != 0) BiosSetVideoMode(Startup.VideoMode & VideoModeNumber);
    ConsoleWrite(LineEnd, sizeof LineEnd);
    ConsoleWrite(copy.data(), length);
    ConsoleWrite(LineEnd, sizeof LineEnd);
    EndProcess(1);
}
