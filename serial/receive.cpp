// Reception: the receive ring that ReceiveInterrupt fills, one byte per interrupt, and that the
// main loop drains with ReceiveByte, with XON/XOFF throttling of the host.
#include <algorithm>

#include "serial/serial.h"
#include "serial/serial_state.h"

SerialState Serial;

void ReceiveInterrupt()
{
    Serial.InReceiveInterrupt = true;
    const uint8_t b =
        PortIn(Serial.PortAddresses.Data);  // neither IIR nor LSR: one byte per interrupt
    // A byte that arrives while all 1024 bytes are unread is dropped and counted: storing it
    // would overwrite the oldest unread byte and push Serial.RingCount past the ring's size.
    if (Serial.RingCount < static_cast<int16_t>(RingSize)) {
        Serial.ReceiveRing[Serial.RingHead] = b;
        ++Serial.RingHead;
        ++Serial.RingCount;
    } else {
        ++Serial.DroppedBytes;
    }
    if (Serial.RingCount > XoffAbove && !Serial.XoffSent) {
        SendByte(Xoff);
        Serial.XoffSent = true;
    }
    DisableInterrupts();
    if (Serial.RingHead == RingSize) Serial.RingHead = 0;
    EnableInterrupts();
    Serial.InReceiveInterrupt = false;
    PortOut(PicCommandPort, PicEndOfInterrupt);
}

// Fused only with the ring empty and no XOFF outstanding: then a byte's interrupt and its
// ReceiveByte in the same pass store it at Serial.RingHead and take it from there, the count going
// 0, 1, 0, and neither XOFF nor XON is due.
namespace {

FusionCondition SteadyDriverCondition()
{
    if (!Serial.PortOpen) return FusionCondition::PortClosed;
    if (Serial.RingCount != 0) return FusionCondition::RingNotEmpty;
    if (Serial.XoffSent) return FusionCondition::XoffOutstanding;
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
        std::min<uint16_t>(count, static_cast<uint16_t>(RingSize - Serial.RingHead));
    std::copy_n(bytes, beforeEnd, Serial.ReceiveRing.begin() + Serial.RingHead);
    std::copy_n(bytes + beforeEnd, count - beforeEnd, Serial.ReceiveRing.begin());
    Serial.RingHead = static_cast<uint16_t>((Serial.RingHead + count) % RingSize);
    Serial.RingTail = Serial.RingHead;
    return true;
}

int16_t ReceivedCount()
{
    return Serial.RingCount;
}

uint8_t ReceiveByte()
{
    if (Serial.RingCount < XonBelow && Serial.XoffSent) {
        Serial.XoffSent = false;
        SendByte(Xon);
    }
    // The main loop calls only with a byte waiting. Should the ring be empty, the wait gives up
    // the time slice: the machine delivers the interrupt that brings the next byte.
    while (Serial.RingCount <= 0) ReleaseTimeSlice();
    const uint8_t b = Serial.ReceiveRing[Serial.RingTail];
    ++Serial.RingTail;
    if (Serial.RingTail == RingSize) Serial.RingTail = 0;
    DisableInterrupts();
    --Serial.RingCount;
    EnableInterrupts();
    return b;
}

ReceiveRingCounters InspectReceiveRing()
{
    return {Serial.RingCount, Serial.RingHead, Serial.RingTail, RingSize, Serial.DroppedBytes};
}

void ReloadSerial()
{
    Serial = {};
}
