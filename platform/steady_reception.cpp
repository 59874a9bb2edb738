// The steady state of reception, for fused main-loop passes: when an unpaced COM1 receives on
// its interrupt and nothing else is going on, an ordinary pass changes the machine only by its
// net effect (one more status call, one byte from the line through RBR, one interrupt delivered
// and ended, LSR and the PIC back as they were), and nobody outside looks before the next owner
// call. SteadyReception says how many such passes lie ahead; SteadyPasses carries out the
// machine's side of them as those ordinary passes would (CODE-MAP, "fused passes").
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/devices.h"

namespace vpc {
uint16_t SteadyPassesLeft = 0;
}  // namespace vpc

using namespace vpc;

namespace {
constexpr uint8_t Com1Irq = 4;
uint64_t PassesFused = 0;
}  // namespace

namespace vpc {

void ResetSteadyReception()
{
    SteadyPassesLeft = 0;
    PassesFused = 0;
}

}  // namespace vpc

// Everything an ordinary pass would find, besides the byte itself: nothing but COM1 takes bytes
// at a status call, no key, nothing due, no shadow buffer, the interrupt flag set and the PIC
// quiet with IRQ4 unmasked and its vector still the driver's handler.
FusionCondition SteadyMachineCondition(InterruptRoutine handler)
{
    using enum FusionCondition;
    const Uart& com1 = Uarts[0];
    if (!Config.Fusion) return SwitchedOff;
    if (!com1.Unpaced) return Com1Paced;
    if (!UartReceivesSteadily(com1)) return Com1NotSteady;
    if (Uarts[1].Unpaced) return Com2Unpaced;
    if (vpc::KeyWaiting()) return FusionCondition::KeyWaiting;
    if (NextEventMicros != Never) return EventDue;
    if (ShadowOn) return ShadowBuffer;
    if (!CpuInterruptFlag) return InterruptsOff;
    if (!PicQuietFor(Com1Irq)) return PicBusy;
    if (VectorRoutine(PicVectorOf(Com1Irq)) != handler) return VectorNotTheDriver;
    return Holds;
}

const char* FusionConditionText(FusionCondition condition)
{
    switch (condition) {
        using enum FusionCondition;
        case Holds: return "every condition holds";
        case SwitchedOff: return "fusion is switched off";
        case Com1Paced: return "COM1 is paced";
        case Com1NotSteady: return "COM1 does not receive steadily on its interrupt";
        case Com2Unpaced: return "COM2 is unpaced";
        case KeyWaiting: return "a key is waiting";
        case EventDue: return "a machine event is due";
        case ShadowBuffer: return "a shadow buffer is on";
        case InterruptsOff: return "interrupts are off";
        case PicBusy: return "the PIC is not quiet for IRQ4";
        case VectorNotTheDriver: return "IRQ4's vector is not the driver's";
        case PortClosed: return "the port is closed";
        case RingNotEmpty: return "the receive ring is not empty";
        case XoffOutstanding: return "an XOFF is outstanding";
        case RetraceWait: return "a retrace wait is on";
    }
    return "an unknown condition";
}

// The pass that services the owner and the pass that takes the line's last byte (after which
// the next status call asks the owner for more) stay ordinary: every owner call comes from an
// ordinary pass.
uint16_t SteadyReception(InterruptRoutine handler, uint8_t* to, uint16_t max)
{
    SteadyPassesLeft = 0;
    if (SteadyMachineCondition(handler) != FusionCondition::Holds) return 0;
    const ByteQueue& line = Uarts[0].Receive;
    if (line.Size() < 2) return 0;
    const size_t beforeService = ServiceInterval - 1 - StatusCalls;
    const size_t passes = std::min({size_t{max}, line.Size() - 1, beforeService});
    if (passes == 0) return 0;
    std::memcpy(to, line.Bytes.data() + line.Head, passes);
    // RBR holds only the bits of the programmed word length, as each byte's arrival leaves it.
    const uint8_t mask = Uarts[0].WordMask;
    if (mask != 0xFF) {
        for (size_t i = 0; i < passes; ++i) to[i] &= mask;
    }
    SteadyPassesLeft = static_cast<uint16_t>(passes);
    return SteadyPassesLeft;
}

bool SteadyPasses(uint16_t passes)
{
    if (passes > SteadyPassesLeft) return false;
    SteadyPassesLeft = static_cast<uint16_t>(SteadyPassesLeft - passes);
    StatusCalls += passes;
    Uart& com1 = Uarts[0];
    com1.Rbr = com1.Receive.Take(passes) & com1.WordMask;
    InterruptsDelivered += passes;
    PassesFused += passes;
    return true;
}

uint16_t SteadyPassesRemaining()
{
    return SteadyPassesLeft;
}

void FusionCheckFailed(const char* what, const uint8_t* bytes, uint16_t count)
{
    std::fprintf(stderr, "fused run: %s; the run's bytes:", what);
    for (uint16_t i = 0; i < count; ++i) std::fprintf(stderr, " %02x", bytes[i]);
    std::fprintf(stderr, "\n");
    std::abort();
}

uint64_t FusedPassCount()
{
    return PassesFused;
}

bool FusionFromEnvironment()
{
    const char* value = std::getenv("MORDAK_FUSION");
    if (value == nullptr) return true;
    const std::string_view setting = value;
    return setting != "off" && setting != "0";
}
