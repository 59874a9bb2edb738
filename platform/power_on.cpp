// Power-on: the configuration and hooks of this run, and every device to its power-on state.
#include "platform/devices.h"

namespace vpc {
MachineConfig Config;
MachineHooks Hooks;
}  // namespace vpc

using namespace vpc;

void PowerOn(const MachineConfig& config, const MachineHooks& hooks)
{
    Config = config;
    Hooks = hooks;
    // An MDA knows only mode 7.
    if (Config.Adapter == AdapterKind::Mda) Config.VideoMode = VideoModeMonochrome;
    // Real time needs a clock to follow; without one the machine keeps virtual time.
    if (!Hooks.RealTimeMicros) Config.RealTime = false;
    ResetClock();
    ResetInterrupts();
    ResetPic();
    ResetUart(Uarts[0], 1, Config.ComPresent[0], Config.Paced[0]);
    ResetUart(Uarts[1], 2, Config.ComPresent[1], Config.Paced[1]);
    ResetCga();
    ResetMemory();
    ResetShadow();
    ResetVideo();
    ResetKeyboard();
    ResetFiles();
    ResetProcess();
    ResetSpeaker();
    ResetConsole();
    ResetSteadyReception();
    RecomputeNextEvent();
}
