// The CPU's interrupt flag, the interrupt vector table and the delivery of hardware interrupts
// at interrupt windows.
//
// The interrupt vector table is machine state: 256 routine addresses, kept here inside platform/
// and reached by the program only through DOS get/set interrupt vector.
#include <array>

#include "platform/devices.h"
#include "platform/pc_hardware.h"

namespace vpc {
bool InterruptPending = false;
bool CpuInterruptFlag = true;
uint32_t InterruptsDelivered = 0;
}  // namespace vpc

using namespace vpc;

namespace {
std::array<InterruptRoutine, 256> InterruptVectors{};

// The BIOS's handler for a hardware interrupt nobody claimed: end of interrupt, nothing else.
void BiosHardwareInterrupt()
{
    PortOut(PicCommandPort, PicEndOfInterrupt);
}

// Every other vector: a bare IRET.
void BiosIret() {}
}  // namespace

namespace vpc {

void ResetInterrupts()
{
    // DOS runs with interrupts enabled.
    CpuInterruptFlag = true;
    InterruptsDelivered = 0;
    InterruptVectors.fill(BiosIret);
    for (uint8_t irq = 0; irq < 8; ++irq) InterruptVectors[0x08 + irq] = BiosHardwareInterrupt;
    InterruptPending = false;
}

// Delivers, one after the other, every request the PIC may pass on while the flag is set: the
// request moves to in-service, the routine runs with the flag clear (no window opens inside it
// unless it sets the flag itself), and IRET sets the flag again.
void DeliverInterrupts()
{
    while (InterruptPending) {
        CpuInterruptFlag = false;
        const uint8_t vector = PicAcknowledge();
        ++InterruptsDelivered;
        InterruptRoutine routine = InterruptVectors[vector];
        if (routine) routine();
        CpuInterruptFlag = true;
        UpdateInterruptPending();
    }
}

InterruptRoutine VectorRoutine(uint8_t vector)
{
    return InterruptVectors[vector];
}

}  // namespace vpc

bool InterruptFlag()
{
    return CpuInterruptFlag;
}

uint32_t InterruptsDeliveredCount()
{
    return InterruptsDelivered;
}

InterruptRoutine DosGetInterruptVector(uint8_t number)
{
    InterruptRoutine routine = InterruptVectors[number];
    InterruptWindow();
    return routine;
}

void DosSetInterruptVector(uint8_t number, InterruptRoutine routine)
{
    EndSteadyRun();
    InterruptVectors[number] = routine;
    InterruptWindow();
}
