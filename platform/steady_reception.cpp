// The steady state of reception, for fused main-loop passes: when an unpaced COM1 receives on
// its interrupt and nothing else is going on, an ordinary pass changes the machine only by its
// net effect (one more status call, one byte from the line through RBR, one interrupt delivered
// and ended, LSR and the PIC back as they were), and nobody outside looks before the next owner
// call. SteadyReception says how many such passes lie ahead; SteadyPasses carries out the
// machine's side of them as those ordinary passes would (CODE-MAP, "fused passes").
#include <algorithm>
#include <cstring>

#include "platform/devices.h"

namespace vpc {
uint16_t SteadyPassesLeft = 0;
}  // namespace vpc

using namespace vpc;

namespace {
constexpr uint8_t Com1Irq = 4;
uint64_t FusedPasses = 0;

// Everything an ordinary pass would find, besides the byte itself: nothing but COM1 takes bytes
// at a status call, no key, nothing due, no shadow buffer, the interrupt flag set and the PIC
// quiet with IRQ4 unmasked and its vector still the driver's handler.
bool SteadyState(InterruptRoutine handler)
{
    const Uart& com1 = Uarts[0];
    return Config.FusedPasses && com1.Unpaced && UartReceivesSteadily(com1) && !Uarts[1].Unpaced &&
           !KeyWaiting() && NextEventMicros == Never && !ShadowOn && CpuInterruptFlag &&
           PicQuietFor(Com1Irq) && VectorRoutine(PicVectorOf(Com1Irq)) == handler;
}
}  // namespace

namespace vpc {

void ResetSteadyReception()
{
    SteadyPassesLeft = 0;
    FusedPasses = 0;
}

}  // namespace vpc

// The pass that services the owner and the pass that takes the line's last byte (after which
// the next status call asks the owner for more) stay ordinary: every owner call comes from an
// ordinary pass.
uint16_t SteadyReception(InterruptRoutine handler, uint8_t* to, uint16_t max)
{
    SteadyPassesLeft = 0;
    if (!SteadyState(handler)) return 0;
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
    if (passes > SteadyPassesLeft) {
        SteadyPassesLeft = 0;
        return false;
    }
    SteadyPassesLeft = static_cast<uint16_t>(SteadyPassesLeft - passes);
    StatusCalls += passes;
    Uart& com1 = Uarts[0];
    com1.Rbr = com1.Receive.Take(passes) & com1.WordMask;
    InterruptsDelivered += passes;
    FusedPasses += passes;
    return true;
}

uint64_t FusedPassCount()
{
    return FusedPasses;
}
