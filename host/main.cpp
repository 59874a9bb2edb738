// The process main(): reads the machine's options, wires the virtual PC to the user's terminal
// and the lines, powers it on and starts the program, which ends the process through its exit
// chain. The only file that includes host/ and control/ together.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/control.h"
#include "host/command_line.h"
#include "host/event_pump.h"
#include "host/key_decoder.h"
#include "host/lines/com_lines.h"
#include "host/monitor.h"
#include "host/session/session.h"
#include "host/tools/host_tools.h"
#include "platform/machine.h"

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    MachineOptions options;
    std::string message;
    switch (ParseCommandLine(argc, argv, options, message)) {
        case CommandLineResult::Help: std::fputs(UsageText(), stdout); return 0;
        case CommandLineResult::Version: std::fputs(VersionText(), stdout); return 0;
        case CommandLineResult::Error:
            std::fprintf(stderr, "mordak: %s\nTry 'mordak --help' for more information.\n",
                         message.c_str());
            return 2;
        case CommandLineResult::Run: break;
    }
    // Headless, a script is the only user: no terminal is needed, none is taken over.
    if (!options.Headless && (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))) {
        std::fputs("mordak: standard input and output must be a terminal\n", stderr);
        return 2;
    }
    if (!StartSession(options, message)) {
        std::fprintf(stderr, "mordak: %s\n", message.c_str());
        return 2;
    }
    if (!OpenLines(options, message)) {
        AbandonSession();
        std::fprintf(stderr, "mordak: %s\n", message.c_str());
        return 2;
    }
    SetHostToolOptions(options);
    if (!InstallSignalHandlers()) {
        CloseLines();
        AbandonSession();
        std::fprintf(stderr, "mordak: cannot make the pipe that signals wake MORDAK through: %s\n",
                     std::strerror(errno));
        return 2;
    }
    InstallOutOfMemoryExit();
    if (!options.Headless && !StartMonitor(message)) {
        CloseLines();
        AbandonSession();
        std::fprintf(stderr, "mordak: %s\n", message.c_str());
        return 2;
    }
    ResetKeyDecoder(TerminalBackspaceByte());
    MachineConfig config = MachineConfigFor(options);
    config.Fusion = FusionFromEnvironment();  // MORDAK_FUSION=off: a diagnostic
    PowerOn(config, HostHooks());
    ProgramEntry();
}
