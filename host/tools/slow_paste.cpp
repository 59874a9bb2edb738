// A file pasted slowly onto the line, for boards that drop what comes fast: one character at a
// time with a pause after each and a longer one after each line, sent beside the UART while the
// PC runs, so the echo shows as it comes. Line ends go out as Enter sends them, CR.
#include <fstream>
#include <sstream>

#include "host/event_pump.h"
#include "host/lines/com_lines.h"
#include "host/monitor.h"
#include "host/tools/host_tools.h"

namespace {

struct SlowPaste {
    bool Running = false;
    uint8_t Com = 1;
    std::string Bytes;  // what is to go out, line ends made CR
    size_t Next = 0;
    uint64_t DueMicros = 0;  // HostMicros
    uint64_t CharMicros = 0;
    uint64_t LineMicros = 0;
    std::string Name;
};
SlowPaste Paste;

void ShowProgress()
{
    ShowMonitorNote(Paste.Running ? "pasting " + Paste.Name + ": " + std::to_string(Paste.Next) +
                                        " of " + std::to_string(Paste.Bytes.size()) + " bytes (" +
                                        HostToolOptions().HostKeyName + " stops)"
                                  : LineStateText());
}

}  // namespace

bool StartSlowPaste(uint8_t com, const std::string& path, uint32_t charMillis, uint32_t lineMillis,
                    std::string& message)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        message = "cannot read " + path;
        return false;
    }
    std::stringstream contents;
    contents << in.rdbuf();
    const std::string text = contents.str();
    Paste = SlowPaste{};
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;  // CR LF: one
        Paste.Bytes += text[i] == '\n' ? '\r' : text[i];
    }
    Paste.Running = !Paste.Bytes.empty();
    Paste.Com = com;
    Paste.CharMicros = uint64_t{charMillis} * 1000;
    Paste.LineMicros = uint64_t{lineMillis} * 1000;
    Paste.DueMicros = HostMicros();
    Paste.Name = path;
    ShowProgress();
    return true;
}

void StopSlowPaste()
{
    if (!Paste.Running) return;
    Paste.Running = false;
    ShowProgress();
}

bool SlowPasteRunning()
{
    return Paste.Running;
}

void ServiceSlowPaste(uint64_t now)
{
    if (!Paste.Running || now < Paste.DueMicros) return;
    const uint8_t byte = static_cast<uint8_t>(Paste.Bytes[Paste.Next++]);
    SendOnLine(Paste.Com, &byte, 1);
    Paste.DueMicros = now + (byte == '\r' ? Paste.LineMicros : Paste.CharMicros);
    if (Paste.Next == Paste.Bytes.size()) Paste.Running = false;
    if (!Paste.Running || Paste.Next % 64 == 0) ShowProgress();
}

uint64_t NextSlowPasteMicros()
{
    return Paste.Running ? Paste.DueMicros : UINT64_MAX;
}
