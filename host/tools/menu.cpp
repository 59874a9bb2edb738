// The host key's menu on the host's row, with the machine paused: a break, short or long; a
// file sent or received; a program run on the line; a file pasted slowly; the end of MORDAK. And
// the offer to receive when a ZMODEM sender starts on the line. When it closes, the PC's picture
// is drawn again exactly as it was and the machine goes on where it stood.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/event_pump.h"
#include "host/lines/com_lines.h"
#include "host/monitor.h"
#include "host/session/session.h"
#include "host/tools/host_tools.h"
#include "platform/machine.h"
#include "platform/pc_hardware.h"

namespace {

constexpr const char* MenuText =
    "b Break  l Long break  s Send  r Receive  p Run  t Paste  x Script  q Quit  Esc";
constexpr int ResultMillis = 3000;             // a result stays this long, or until a key
constexpr uint64_t RefusedMicros = 5'000'000;  // a refused sender is not offered again so soon

bool Inside = false;
uint64_t WatchAgainMicros = UINT64_MAX;  // HostMicros when a refusal's quiet time is over

uint8_t Lower(uint16_t key)
{
    const uint8_t c = key & 0xFF;
    return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c - 'A' + 'a') : c;
}

// A result stays until the time is over or a key comes, which is then the PC's.
void ShowResult(const std::string& text)
{
    ShowHostRow(text);
    if (const uint16_t key = NextHostKey(ResultMillis)) UnreadHostKey(key);
}

void ShowOutcome(const ProgramResult& result)
{
    ShowResult(result.Message);
}

void BreakItem(uint32_t millis)
{
    ShowHostRow(millis > ShortBreakMillis ? "Sending a long break..." : "Sending a break...");
    std::string message;
    if (SendLineBreak(ProgramsLine(), millis, message))
        ShowResult(millis > ShortBreakMillis ? "Long break sent" : "Break sent");
    else
        ShowResult("No break: " + message);
}

bool RegularFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void SendItem()
{
    ShowHostRow("Send with: z ZMODEM  y YMODEM  x XMODEM  k XMODEM-1K  Esc");
    TransferProtocol protocol;
    switch (Lower(NextHostKey(-1))) {
        case 'z': protocol = TransferProtocol::Zmodem; break;
        case 'y': protocol = TransferProtocol::Ymodem; break;
        case 'x': protocol = TransferProtocol::Xmodem; break;
        case 'k': protocol = TransferProtocol::Xmodem1k; break;
        default: return;
    }
    std::string path;
    if (!EditOnHostRow("File to send: ", path, true) || path.empty()) return;
    if (!RegularFile(path)) {
        ShowResult("Not sent: " + path + " is no file that can be read");
        return;
    }
    ShowOutcome(SendFile(ProgramsLine(), protocol, path));
}

void ReceiveItem()
{
    ShowHostRow("Receive with: z ZMODEM  y YMODEM  c XMODEM-CRC  x XMODEM  Esc");
    TransferProtocol protocol;
    switch (Lower(NextHostKey(-1))) {
        case 'z': protocol = TransferProtocol::Zmodem; break;
        case 'y': protocol = TransferProtocol::Ymodem; break;
        case 'c': protocol = TransferProtocol::XmodemCrc; break;
        case 'x': protocol = TransferProtocol::Xmodem; break;
        default: return;
    }
    std::string name;
    if (protocol == TransferProtocol::Xmodem || protocol == TransferProtocol::XmodemCrc) {
        if (!EditOnHostRow("Save as (in " + HostToolOptions().DownloadDir + "): ", name, false) ||
            name.empty())
            return;
    }
    ShowOutcome(ReceiveFile(ProgramsLine(), protocol, name));
}

void ProgramItem()
{
    std::string command;
    if (!EditOnHostRow("Run on the line: ", command, true) ||
        command.find_first_not_of(' ') == std::string::npos)
        return;
    LineProgram program;
    program.Arguments = {"/bin/sh", "-c", command};
    program.Title = command;
    ShowOutcome(RunProgramOnLine(ProgramsLine(), program));
}

void PasteItem()
{
    std::string path;
    if (!EditOnHostRow("File to paste slowly: ", path, true) || path.empty()) return;
    std::string pauses = "10 100";
    if (!EditOnHostRow("Pause after each character and each line, ms: ", pauses, false)) return;
    unsigned charMillis = 0;
    unsigned lineMillis = 0;
    if (std::sscanf(pauses.c_str(), "%u %u", &charMillis, &lineMillis) != 2 ||
        charMillis > 10'000 || lineMillis > 60'000) {
        ShowResult("Not pasted: two numbers of milliseconds, such as 10 100");
        return;
    }
    std::string message;
    if (!StartSlowPaste(ProgramsLine(), path, charMillis, lineMillis, message))
        ShowResult("Not pasted: " + message);
}

void ScriptItem()
{
    std::string path;
    if (!EditOnHostRow("Lua script to run: ", path, true) || path.empty()) return;
    std::string message;
    if (StartScriptNow(path, message))
        ShowResult("Running " + path + " (mordak-script(7))");
    else
        ShowResult("Not run: " + message);
}

void Menu()
{
    for (;;) {
        ShowHostRow(MenuText);
        const uint16_t key = NextHostKey(-1);
        if (key == 0 || key == KeyEsc || key == HostToolOptions().HostKey) return;
        switch (Lower(key)) {
            case 'b': BreakItem(ShortBreakMillis); return;
            case 'l': BreakItem(LongBreakMillis); return;
            case 's': SendItem(); return;
            case 'r': ReceiveItem(); return;
            case 'p': ProgramItem(); return;
            case 't': PasteItem(); return;
            case 'x': ScriptItem(); return;
            case 'q':
                // The same orderly end as F10: the exit chain closes the port and the log, the
                // host gives the terminal and the devices back.
                HideHostRow();
                ResumeMachine();
                EndHost(0);
            default: break;  // not an item: the menu stays
        }
    }
}

// A ZMODEM sender started on the line: received at once, or offered.
void ZmodemSender(uint8_t com)
{
    const MachineOptions& options = HostToolOptions();
    bool receive = options.Zmodem == ZmodemMode::Auto;
    if (!receive) {
        // The keys first: on a terminal of 80 columns the directory is what is cut off.
        ShowHostRow(
            "The far end sends a file with ZMODEM: Enter or r receives, other keys refuse "
            "(into " +
            options.DownloadDir + ")");
        const uint16_t key = NextHostKey(-1);
        receive = key == KeyEnter || Lower(key) == 'r' || Lower(key) == 'y';
    }
    AnswerZmodemSender(com);
    if (receive) {
        ShowOutcome(ReceiveFile(com, TransferProtocol::Zmodem));
        return;
    }
    // The sender is stopped, so it does not go on offering; what it still sends of its header
    // reaches the PC as it is for a while, without another offer.
    SendOnLine(com, reinterpret_cast<const uint8_t*>(TransferAbort.data()), TransferAbort.size());
    WatchForZmodem(false);
    WatchAgainMicros = HostMicros() + RefusedMicros;
}

}  // namespace

uint8_t ProgramsLine()
{
    for (uint8_t com = 1; com <= 2; ++com) {
        const UartRegisters uart = InspectUart(com);
        if (uart.Present && (uart.InterruptEnable & 0x01) && (uart.ModemControl & McrOut2))
            return com;
    }
    return LineKindOf(1) != LineKind::None ? 1 : 2;
}

bool HostToolsWaiting()
{
    // A sender is offered only where someone can answer: with the terminal as the monitor.
    const bool sender = (ZmodemSenderSeen(1) || ZmodemSenderSeen(2)) &&
                        (MonitorStarted() || HostToolOptions().Zmodem == ZmodemMode::Auto);
    return !Inside && (HostKeyWaiting() || sender);
}

void RunHostTools()
{
    if (Inside) return;
    Inside = true;
    PauseMachine();
    for (uint8_t com = 1; com <= 2; ++com) {
        if (ZmodemSenderSeen(com) &&
            (MonitorStarted() || HostToolOptions().Zmodem == ZmodemMode::Auto))
            ZmodemSender(com);
    }
    if (TakeHostKeyPress()) {
        // While a slow paste runs, the host key stops it.
        if (SlowPasteRunning())
            StopSlowPaste();
        else
            Menu();
    }
    HideHostRow();
    ResumeMachine();
    Inside = false;
}

void ServiceHostTools(uint64_t now)
{
    ServiceSlowPaste(now);
    if (now >= WatchAgainMicros) {
        WatchAgainMicros = UINT64_MAX;
        WatchForZmodem(HostToolOptions().Zmodem != ZmodemMode::Off);
    }
}

uint64_t NextHostToolMicros()
{
    return std::min(NextSlowPasteMicros(), WatchAgainMicros);
}

void EndHostTools()
{
    EndLineProgram();
    StopSlowPaste();
}
