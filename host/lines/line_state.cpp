// The state of the COM lines as the user sees it beside the PC's screen: a line that fell silent
// (its program ended, its connection closed, its device went away) is named until it works
// again. Every kind of line reports here; the monitor shows the text.
#include <string>

#include "host/lines/lines.h"
#include "host/monitor.h"

void ShowLineState(uint8_t com, const char* silentBecause)
{
    if (com != 1 && com != 2) return;
    std::string why = silentBecause != nullptr ? silentBecause : "";
    std::string& shown = HostLines[com - 1].SilentBecause;
    if (shown == why) return;
    shown = why;
    ShowMonitorNote(LineStateText());
}

std::string LineStateText()
{
    std::string text;
    for (int com = 1; com <= 2; ++com) {
        const std::string& why = HostLines[com - 1].SilentBecause;
        if (why.empty()) continue;
        if (!text.empty()) text += "; ";
        text += "COM" + std::to_string(com) + " is silent: " + why;
    }
    return text;
}
