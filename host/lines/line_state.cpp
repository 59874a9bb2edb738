// The state of the COM lines as the user sees it beside the PC's screen: a line that fell silent
// (its program ended, its connection closed, its device went away) is named until it works
// again, a port the program uses that has no line at all is named too, a line at a host speed
// of its own says so, and received bytes the terminal had no room for are counted there. Every
// kind of line reports here; the monitor shows the text.
#include <string>

#include "control/read_back.h"
#include "host/lines/lines.h"
#include "host/monitor.h"

namespace {

uint32_t LostShown = 0;  // received bytes the terminal dropped, as last shown

}  // namespace

void ShowLineState(uint8_t com, const char* silentBecause)
{
    if (com != 1 && com != 2) return;
    std::string why = silentBecause != nullptr ? silentBecause : "";
    std::string& shown = HostLines[com - 1].SilentBecause;
    if (shown == why) return;
    shown = why;
    ShowMonitorNote(LineStateText());
}

// The terminal drops a received byte only when its receive ring is full: a far end that goes on
// after the XOFF, or a program that ignores it. Nothing on the PC's screen says so; the count
// does, from the first byte lost to the end of the run.
void ShowReceiveLosses()
{
    const uint32_t lost = InspectProgram().RingDropped;
    if (lost == LostShown) return;
    LostShown = lost;
    ShowMonitorNote(LineStateText());
}

// The program writes to the UART of a port whose line is none: it has moved to that port (the
// Communications screen), and every key now goes nowhere. Named as a silent line is, until the
// program programs the other port's UART.
void AbsentPortWritten(uint8_t com)
{
    if (com == 1 || com == 2) ShowLineState(com, "no line");
}

void PortProgrammed(uint8_t com)
{
    if (com != 1 && com != 2) return;
    const uint8_t other = com == 1 ? 2 : 1;
    if (HostLines[other - 1].Wiring.Kind == LineKind::None) ShowLineState(other, nullptr);
}

// A line that works at a host speed of its own says so, since the Communications screen shows
// only the UART's.
std::string LineStateText()
{
    std::string text;
    for (int com = 1; com <= 2; ++com) {
        const HostLine& line = HostLines[com - 1];
        const std::string name = "COM" + std::to_string(com);
        std::string said;
        if (!line.SilentBecause.empty() && line.Wiring.Kind == LineKind::None) {
            said = name + " has no line";
        } else if (!line.SilentBecause.empty()) {
            said = name + " is silent: " + line.SilentBecause;
        } else if (line.Wiring.Speed == HostSpeed::Given) {
            said = name + " runs at " + std::to_string(line.Wiring.Baud) + " bit/s on the host";
        } else if (line.Wiring.Speed == HostSpeed::Keep && line.Wiring.Kind != LineKind::None) {
            said = name + " keeps the port's own settings";
        }
        if (said.empty()) continue;
        if (!text.empty()) text += "; ";
        text += said;
    }
    if (LostShown != 0) {
        if (!text.empty()) text += "; ";
        text += std::to_string(LostShown) + " received bytes lost: the receive buffer was full";
    }
    return text;
}
