// A freshly powered-on virtual PC for the device tests, driven directly through platform.h and
// machine.h on the test's own thread: every hook records what it was told, Block and
// ProcessEnded throw so that a test sees an idle wait or the end of the process.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/machine_testing.h"
#include "tests/support/machine_records.h"

struct MachineIdle {};  // thrown by Block(UINT64_MAX)
struct ProcessEnd {     // thrown by ProcessEnded
    uint8_t Code;
};

struct HookLog {
    std::vector<uint8_t> NeedLineInput;  // com numbers
    std::vector<uint8_t> LineProgrammed;
    std::vector<uint16_t> SpeakerChanged;
    uint32_t Blocks = 0;
    uint32_t Services = 0;
    // What Block does before throwing MachineIdle: when it returns true, Block returns instead.
    bool (*OnBlock)() = nullptr;
};
inline HookLog Hooked;

inline void RecordNeedLineInput(uint8_t com)
{
    Hooked.NeedLineInput.push_back(com);
}
inline void RecordLineProgrammed(uint8_t com)
{
    Hooked.LineProgrammed.push_back(com);
}
inline void RecordSpeaker(uint16_t frequencyHz)
{
    Hooked.SpeakerChanged.push_back(frequencyHz);
}
inline void RecordService()
{
    ++Hooked.Services;
}
inline void ThrowIdle(uint64_t)
{
    ++Hooked.Blocks;
    if (Hooked.OnBlock && Hooked.OnBlock()) return;
    throw MachineIdle{};
}
inline void ThrowEnd(uint8_t code)
{
    throw ProcessEnd{code};
}

class PoweredMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/mordak-device-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Directory = pattern;
        PowerUp(MachineConfig{});
    }
    void TearDown() override
    {
        PowerUp(MachineConfig{});  // closes what a test left open
        std::filesystem::remove_all(Directory);
    }

    // Powers on again with another configuration (the directory is always the scratch one).
    void PowerUp(MachineConfig config)
    {
        Hooked = HookLog{};
        config.Directory = Directory;
        MachineHooks hooks;
        hooks.Block = ThrowIdle;
        hooks.Service = RecordService;
        hooks.NeedLineInput = RecordNeedLineInput;
        hooks.LineProgrammed = RecordLineProgrammed;
        hooks.SpeakerChanged = RecordSpeaker;
        hooks.ProcessEnded = ThrowEnd;
        PowerOn(config, Recording(hooks));
    }

    std::string Path(const std::string& name) const { return Directory + "/" + name; }
    void WriteFile(const std::string& name, const std::string& contents, bool readOnly = false)
    {
        std::ofstream(Path(name), std::ios::binary) << contents;
        if (readOnly) chmod(Path(name).c_str(), 0444);
    }
    std::string ReadFile(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream contents;
        contents << in.rdbuf();
        return contents.str();
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

    std::string Directory;
};

// The cell at a 0-based screen position of the displayed buffer.
inline uint8_t CharAt(int row, int column)
{
    return DisplayMemory()[(row * InspectDisplay().Columns + column) * 2];
}
inline uint8_t AttrAt(int row, int column)
{
    return DisplayMemory()[(row * InspectDisplay().Columns + column) * 2 + 1];
}
