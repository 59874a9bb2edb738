// The interpretation alone and the whole program, driven as the benchmarks need them.
#include "tools/bench/feed.h"

#include <algorithm>
#include <fstream>
#include <memory>

#include "emulation/emulation.h"
#include "headless/headless.h"
#include "platform/machine.h"
#include "screen/screen.h"

namespace {
std::unique_ptr<HeadlessMachine> Program;
}  // namespace

void PrepareInterpreter()
{
    MachineConfig config;
    MachineHooks hooks;
    PowerOn(config, hooks);
    ScreenInit();
    TerminalReset();
}

// As the main loop interprets a fused run: the interpreter's own loop, a step at a time.
void InterpretBytes(std::string_view bytes)
{
    constexpr size_t Run = 1024;
    const auto* next = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t left = bytes.size(); left > 0;) {
        const size_t taken = std::min(left, Run);
        FeedRun(next, static_cast<uint16_t>(taken));
        next += taken;
        left -= taken;
    }
}

void PrepareProgram()
{
    if (!Program) {
        HeadlessOptions options;
        options.Fusion = FusionFromEnvironment();
        Program = std::make_unique<HeadlessMachine>(options);
        return;
    }
    Program->HostSends(
        "\x1b"
        "c");  // RIS: the screen as start-up leaves it
    Program->RunUntilIdle();
}

void ProgramReceives(std::string_view bytes)
{
    Program->HostSends(bytes);
    Program->RunUntilIdle();
}

std::string ReadWorkload(const std::string& path, size_t prefix)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    size_t size = static_cast<size_t>(in.tellg());
    if (prefix != 0 && size > prefix) size = prefix;
    std::string bytes(size, '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

std::string WorkloadName(const std::string& path)
{
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.size() > 3 && name.ends_with(".vt")) name.resize(name.size() - 3);
    return name;
}
