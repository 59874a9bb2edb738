// The session: what --record, --script, --headless and --html ask for, wired to the event pump
// and the lines. The recording and the script see the program's line: the one whose UART has its
// receive interrupt on, else COM1's (COM2's when COM1 is none).
// Messages for the user (the script's log, its failure) go to standard error at once, unless
// the user's terminal is the monitor and standard error shows on it: then they wait for the end,
// when the terminal is given back.
#include <unistd.h>

#include <cstdio>

#include "host/event_pump.h"
#include "host/session/script.h"
#include "host/session/session.h"
#include "host/tools/host_tools.h"

namespace {

bool Headless = false;
bool Scripted = false;
std::string PagePath;
bool PageWritten = false;
bool HoldMessages = false;
std::string HeldMessages;

void WritePage()
{
    if (PagePath.empty() || PageWritten) return;
    PageWritten = true;
    std::string message;
    if (!WriteScreenPage(PagePath, message)) SessionMessage("mordak: " + message);
}

}  // namespace

bool StartSession(const MachineOptions& options, std::string& message)
{
    Headless = options.Headless;
    PagePath = options.Html;
    HoldMessages = !Headless && isatty(STDERR_FILENO);
    if (!options.Record.empty() && !OpenRecording(options.Record, message)) return false;
    if (!options.Script.empty()) {
        if (!LoadScript(options.Script, Headless, message)) {
            AbandonRecording();
            return false;
        }
        Scripted = true;
    }
    return true;
}

void AbandonSession()
{
    AbandonRecording();
}

bool StartScriptNow(const std::string& path, std::string& message)
{
    if (ScriptRunning()) {
        message = "a script runs already: " + Script.Path;
        return false;
    }
    CloseScript();
    if (!LoadScript(path, Headless, message)) {
        CloseScript();
        return false;
    }
    Scripted = true;
    return true;
}

void LineCarried(uint8_t com, bool received, const uint8_t* bytes, size_t count)
{
    if (com != ProgramsLine()) return;
    RecordBytes(received, bytes, count);
    if (received && Scripted) ScriptSawBytes(bytes, count, HostMicros());
}

void ServiceSession(uint64_t nowMicros)
{
    if (Scripted) StepScript(nowMicros);
}

uint64_t SessionDeadlineMicros()
{
    return Scripted ? ScriptDeadlineMicros() : UINT64_MAX;
}

bool SessionHeadless()
{
    return Headless;
}

void SessionMessage(const std::string& text)
{
    if (HoldMessages) {
        HeldMessages += text + "\n";
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

void EndSessionWith(uint8_t exitCode)
{
    WritePage();  // the screen as the script left it, before the exit chain
    EndHost(exitCode);
}

void EndSession()
{
    WritePage();
    CloseRecording();
    HoldMessages = false;
    if (!HeldMessages.empty()) std::fputs(HeldMessages.c_str(), stderr);
    HeldMessages.clear();
}
