// Reception: the receive ring that ReceiveInterrupt fills, one byte per interrupt, and that the
// main loop drains with ReceiveByte, with XON/XOFF throttling of the host.
#include <algorithm>

#include "serial/serial.h"
#include "serial/serial_state.h"

std::array<uint8_t, RingSize> ReceiveRing{};
uint16_t RingHead = 0;
uint16_t RingTail = 0;
int16_t RingCount = 0;
uint32_t DroppedBytes = 0;
bool XoffSent = false;
bool InReceiveInterrupt = false;

void ReceiveInterrupt()
{
    InReceiveInterrupt = true;
    const uint8_t b = PortIn(PortAddresses.Data);  // neither IIR nor LSR: one byte per interrupt
    // A byte that arrives while all 1024 bytes are unread is dropped and counted: storing it
    // would overwrite the oldest unread byte and push RingCount past the ring's size.
    if (RingCount < static_cast<int16_t>(RingSize)) {
        ReceiveRing[RingHead] = b;
        ++RingHead;
        ++RingCount;
    } else {
        ++DroppedBytes;
    }
    if (RingCount > XoffAbove && !XoffSent) {
        SendByte(Xoff);
        XoffSent = true;
    }
    DisableInterrupts();
    if (RingHead == RingSize) RingHead = 0;
    EnableInterrupts();
    InReceiveInterrupt = false;
    PortOut(PicCommandPort, PicEndOfInterrupt);
}

// Fused only with the ring empty and no XOFF outstanding: then a byte's interrupt and its
// ReceiveByte in the same pass store it at RingHead and take it from there, the count going
// 0, 1, 0, and neither XOFF nor XON is due.
namespace {

FusionCondition SteadyDriverCondition()
{
    if (!PortOpen) return FusionCondition::PortClosed;
    if (RingCount != 0) return FusionCondition::RingNotEmpty;
    if (XoffSent) return FusionCondition::XoffOutstanding;
    return FusionCondition::Holds;
}

}  // namespace

FusionCondition SteadyCondition()
{
    const FusionCondition driver = SteadyDriverCondition();
    return driver != FusionCondition::Holds ? driver : SteadyMachineCondition(ReceiveInterrupt);
}

uint16_t SteadyBytes(uint8_t* to, uint16_t max)
{
    if (SteadyDriverCondition() != FusionCondition::Holds) return 0;
    return SteadyReception(ReceiveInterrupt, to, max);
}

bool TakeSteadyBytes(const uint8_t* bytes, uint16_t count)
{
    if (!SteadyPasses(count)) return false;
    // Fewer than RingSize bytes: the ring's end is passed at most once.
    const uint16_t beforeEnd =
        std::min<uint16_t>(count, static_cast<uint16_t>(RingSize - RingHead));
    std::copy_n(bytes, beforeEnd, ReceiveRing.begin() + RingHead);
    std::copy_n(bytes + beforeEnd, count - beforeEnd, ReceiveRing.begin());
    RingHead = static_cast<uint16_t>((RingHead + count) % RingSize);
    RingTail = RingHead;
    return true;
}

int16_t ReceivedCount()
{
    return RingCount;
}

uint8_t ReceiveByte()
{
    if (RingCount < XonBelow && XoffSent) {
        XoffSent = false;
        SendByte(Xon);
    }
    // The main loop calls only with a byte waiting. Should the ring be empty, the wait gives up
    // the time slice: the machine delivers the interrupt that brings the next byte.
    while (RingCount <= 0) ReleaseTimeSlice();
    const uint8_t b = ReceiveRing[RingTail];
    ++RingTail;
    if (RingTail == RingSize) RingTail = 0;
    DisableInterrupts();
    --RingCount;
    EnableInterrupts();
    return b;
}

ReceiveRingCounters InspectReceiveRing()
{
    return {RingCount, RingHead, RingTail, RingSize, DroppedBytes};
}

void ReloadReceive()
{
    ReceiveRing.fill(0);
    RingHead = 0;
    RingTail = 0;
    RingCount = 0;
    DroppedBytes = 0;
    XoffSent = false;
    InReceiveInterrupt = false;
}
