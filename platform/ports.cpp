// The I/O port space: IN and OUT dispatched to the device at the address. An address with no
// device reads FFh and ignores writes.
#include "platform/devices.h"
#include "platform/pc_hardware.h"

using namespace vpc;

namespace {
// Devices decode eight-port blocks; the block's base picks the device.
constexpr uint16_t BlockMask = 0xFFF8;
constexpr uint16_t PicBlock = PicCommandPort;  // 20h command, 21h data
constexpr uint16_t Com1Block = 0x03F8;         // COM1 3F8h-3FFh
constexpr uint16_t Com2Block = 0x02F8;         // COM2 2F8h-2FFh
constexpr uint16_t CgaBlock = 0x03D8;          // 3D8h mode control, 3DAh status
}  // namespace

uint8_t PortIn(uint16_t port)
{
    EndSteadyRun();
    // COM1's data register first: the receive interrupt reads it once for every received byte.
    if (port == Com1Block) {
        const uint8_t data = UartReadData(Uarts[0]);
        InterruptWindow();
        return data;
    }
    uint8_t value = 0xFF;
    switch (port & BlockMask) {
        case PicBlock:
            if (port <= PicDataPort) value = PicRead(port);
            break;
        case Com1Block: value = UartRead(Uarts[0], port & 7); break;
        case Com2Block: value = UartRead(Uarts[1], port & 7); break;
        case CgaBlock: value = CgaRead(port); break;
        default: break;
    }
    InterruptWindow();
    return value;
}

void PortOut(uint16_t port, uint8_t value)
{
    EndSteadyRun();
    // The non-specific end of interrupt first: every interrupt handler ends with it.
    if (port == PicCommandPort && value == PicEndOfInterrupt) {
        PicNonSpecificEndOfInterrupt();
        InterruptWindow();
        return;
    }
    switch (port & BlockMask) {
        case PicBlock:
            if (port <= PicDataPort) PicWrite(port, value);
            break;
        case Com1Block: UartWrite(Uarts[0], port & 7, value); break;
        case Com2Block: UartWrite(Uarts[1], port & 7, value); break;
        case CgaBlock: CgaWrite(port, value); break;
        default: break;
    }
    InterruptWindow();
}
