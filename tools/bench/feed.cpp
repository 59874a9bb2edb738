// The interpretation alone and the whole program, driven as the benchmarks need them.
#include "tools/bench/feed.h"

#include <fstream>
#include <memory>

#include "emulation/emulation.h"
#include "platform/machine.h"
#include "screen/screen.h"
#include "tests/support/headless.h"
#include "tools/fusion_switch.h"

namespace {
std::unique_ptr<Headless> Program;
}  // namespace

void PrepareInterpreter()
{
    MachineConfig config;
    MachineHooks hooks;
    PowerOn(config, hooks);
    ScreenInit();
    TerminalReset();
}

void InterpretBytes(std::string_view bytes)
{
    for (char c : bytes) FeedByte(static_cast<uint8_t>(c));
}

void PrepareProgram()
{
    if (!Program) {
        HeadlessOptions options;
        options.FusedPasses = FusionFromEnvironment();
        Program = std::make_unique<Headless>(options);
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
