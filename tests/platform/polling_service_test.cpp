// In a real run the program may spend every main-loop pass in a status-port poll: with the
// snow-free write on, each character waits for the next vertical retrace (one 60 Hz frame). The
// owner must still be serviced often (keys, the 60 Hz picture, signals), not only every
// ServiceInterval passes, which at a frame a pass is some seventeen seconds.
#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t CgaStatusPort = 0x3DA;
constexpr uint8_t VerticalRetrace = 0x08;  // 3DAh bit 3
constexpr uint64_t FrameMicros = 16683;

uint64_t Clock = 1'000'000;
uint64_t RealTimeMicros()
{
    return Clock += 5;  // each look at the clock finds a little time gone
}
std::vector<uint64_t> ServicedAt;
void Service()
{
    ServicedAt.push_back(Clock);
}

// What the screen does before each character when the snow-free write is on.
void WaitForRetraceStart()
{
    while (PortIn(CgaStatusPort) & VerticalRetrace) {
    }
    while (!(PortIn(CgaStatusPort) & VerticalRetrace)) {
    }
}

TEST(PollingService, ARealTimeRetraceWaitServicesTheOwnerEveryFrame)
{
    MachineConfig config;
    config.RealTime = true;
    config.Adapter = AdapterKind::Cga;
    MachineHooks hooks;
    hooks.RealTimeMicros = RealTimeMicros;
    hooks.Service = Service;
    PowerOn(config, hooks);
    ServicedAt.clear();
    const uint64_t start = Clock;
    for (int character = 0; character < 30; ++character) WaitForRetraceStart();
    ASSERT_FALSE(ServicedAt.empty());
    uint64_t last = start;
    for (uint64_t at : ServicedAt) {
        EXPECT_LE(at - last, FrameMicros);
        last = at;
    }
    EXPECT_LE(Clock - last, FrameMicros);
}

}  // namespace
