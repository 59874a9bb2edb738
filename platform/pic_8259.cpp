// The 8259 programmable interrupt controller at ports 20h (command) and 21h (data): interrupt
// mask (IMR), request (IRR) and in-service (ISR) registers, fixed priority IRQ0 highest.
#include "platform/devices.h"
#include "platform/pc_hardware.h"

namespace vpc {
bool PicRequestReady = false;
}  // namespace vpc

using namespace vpc;

namespace {
// The mask a PC BIOS leaves: timer, keyboard, cascade and floppy (IRQ0, 1, 2, 6) enabled; IRQ3,
// 4, 5 and 7 masked until a driver unmasks them.
constexpr uint8_t PowerOnMask = 0xB8;

constexpr uint8_t Icw1Init = 0x10;      // ICW1: D4 set
constexpr uint8_t Icw1NeedIcw4 = 0x01;  // IC4
constexpr uint8_t Icw1Single = 0x02;    // SNGL: no ICW3
constexpr uint8_t OcwSelect = 0x18;     // D4 D3: 00 OCW2, 01 OCW3
constexpr uint8_t Ocw3 = 0x08;
constexpr uint8_t Ocw2Specific = 0x40;      // SL bit: the level is in bits 0-2
constexpr uint8_t Ocw3ReadRegister = 0x02;  // RR
constexpr uint8_t Ocw3ReadIsr = 0x01;       // RIS

uint8_t Imr = PowerOnMask;
uint8_t Irr = 0;
uint8_t Isr = 0;
uint8_t Lines = 0;  // the IR input levels
uint8_t VectorBase = 0x08;
bool ReadIsr = false;  // OCW3's choice for reads of port 20h
// Initialisation: the ICWs still expected on port 21h.
bool ExpectIcw2 = false, ExpectIcw3 = false, ExpectIcw4 = false;
bool NeedIcw3 = false, NeedIcw4 = false;

// The highest-priority unmasked request with no request of equal or higher priority in service
// (0 when there is none), as a bit.
inline uint8_t Deliverable()
{
    uint8_t candidates = Irr & static_cast<uint8_t>(~Imr);
    if (Isr) candidates &= static_cast<uint8_t>((Isr & -Isr) - 1);
    return candidates;
}

inline void Changed()
{
    PicRequestReady = Deliverable() != 0;
    UpdateInterruptPending();
}

void EndOfInterrupt(uint8_t value)
{
    if (value & Ocw2Specific) {
        Isr &= static_cast<uint8_t>(~(1u << (value & 7)));
    } else {
        Isr &= static_cast<uint8_t>(Isr - 1);  // the highest-priority (lowest) bit in service
    }
}
}  // namespace

namespace vpc {

void ResetPic()
{
    Imr = PowerOnMask;
    Irr = Isr = Lines = 0;
    VectorBase = 0x08;
    ReadIsr = false;
    ExpectIcw2 = ExpectIcw3 = ExpectIcw4 = NeedIcw3 = NeedIcw4 = false;
    PicRequestReady = false;
}

// Edge-triggered input: a rising edge sets the request; a line that falls again before the
// request was delivered withdraws it (the datasheet's "request must stay high until
// acknowledged"), so a UART read empty by polling leaves no stale interrupt behind.
void PicSetLine(uint8_t irq, bool level)
{
    uint8_t bit = static_cast<uint8_t>(1u << irq);
    bool was = Lines & bit;
    if (level == was) return;
    uint8_t irr = Irr;
    if (level) {
        Lines |= bit;
        Irr |= bit;
    } else {
        Lines &= static_cast<uint8_t>(~bit);
        Irr &= static_cast<uint8_t>(~bit);
    }
    if (Irr != irr) Changed();  // a line falling after its request was delivered changes nothing
}

// The INTA cycle: the highest-priority deliverable request moves from IRR to ISR and its vector
// goes to the CPU. Called only with a request ready.
uint8_t PicAcknowledge()
{
    const uint8_t candidates = Deliverable();
    const uint8_t bit = static_cast<uint8_t>(candidates & -candidates);
    Irr &= static_cast<uint8_t>(~bit);
    Isr |= bit;
    // Nothing else is deliverable now: the request taken was the lowest-numbered candidate, and
    // its in-service bit holds back every level from its own upward until an EOI.
    PicRequestReady = false;
    UpdateInterruptPending();
    return static_cast<uint8_t>(VectorBase + __builtin_ctz(bit));
}

bool PicQuietFor(uint8_t irq)
{
    const uint8_t bit = static_cast<uint8_t>(1u << irq);
    return Irr == 0 && Isr == 0 && !(Imr & bit) && !(Lines & bit);
}

uint8_t PicVectorOf(uint8_t irq)
{
    return static_cast<uint8_t>(VectorBase + irq);
}

uint8_t PicRead(uint16_t port)
{
    if (port == PicDataPort) return Imr;
    return ReadIsr ? Isr : Irr;
}

void PicNonSpecificEndOfInterrupt()
{
    Isr &= static_cast<uint8_t>(Isr - 1);  // the highest-priority (lowest) bit in service
    Changed();
}

void PicWrite(uint16_t port, uint8_t value)
{
    if (port == PicCommandPort) {
        if (value & Icw1Init) {  // ICW1: start of initialisation
            Imr = Isr = 0;
            ReadIsr = false;
            ExpectIcw2 = true;
            NeedIcw3 = !(value & Icw1Single);
            NeedIcw4 = value & Icw1NeedIcw4;
        } else if ((value & OcwSelect) == Ocw3) {  // OCW3: register to read
            if (value & Ocw3ReadRegister) ReadIsr = value & Ocw3ReadIsr;
        } else if (value &
                   PicEndOfInterrupt) {  // OCW2: end of interrupt (rotation is not modelled)
            EndOfInterrupt(value);
        }
        Changed();
        return;
    }
    if (ExpectIcw2) {  // ICW2: vector base
        VectorBase = value & 0xF8;
        ExpectIcw2 = false;
        ExpectIcw3 = NeedIcw3;
        ExpectIcw4 = !NeedIcw3 && NeedIcw4;
    } else if (ExpectIcw3) {  // ICW3: cascade wiring, nothing to model
        ExpectIcw3 = false;
        ExpectIcw4 = NeedIcw4;
    } else if (ExpectIcw4) {  // ICW4: 8086 mode, nothing to model
        ExpectIcw4 = false;
    } else {  // OCW1: the mask
        Imr = value;
    }
    Changed();
}

}  // namespace vpc

PicRegisters InspectPic()
{
    return PicRegisters{Imr, Irr, Isr};
}
