// mordak-replay's command line: what it asks for, how it is read, the help text.
#pragma once

#include <string>

#include "platform/machine.h"

// Where the program's setup file comes from.
enum class SetupSource : unsigned char {
    CurrentDirectory,  // MORDAK.SET in the current directory when there is one
    File,              // --setup FILE
    None,              // --setup none: the default settings
};

struct ReplayOptions {
    bool Json = false;
    bool Html = false;
    bool Stats = false;
    SetupSource Setup = SetupSource::CurrentDirectory;
    std::string SetupFile;    // for SetupSource::File
    std::string Input = "-";  // "-": standard input
    bool HaveAt = false;      // --at SECONDS: a recording's screen at that moment
    double AtSeconds = 0;
    AdapterKind Adapter = AdapterKind::Vga;  // --adapter, as mordak has it
};

enum class ReplayCommand : unsigned char { Replay, Help, Version, Error };

// Reads argv into `options`; on Error, `message` says what was wrong, naming the argument.
ReplayCommand ParseReplayCommandLine(int argc, const char* const* argv, ReplayOptions& options,
                                     std::string& message);
const char* ReplayHelpText();
const char* ReplayVersionText();
