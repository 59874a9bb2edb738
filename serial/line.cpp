// The UART's addresses and line parameters: the port table, the divisor latch for the line
// speed, and the line control byte built from the settings record.
#include <string_view>

#include "base/base.h"
#include "serial/serial_state.h"

namespace {

// ComPort 1 is COM1 on IRQ4, ComPort 2 is COM2 on IRQ3.
constexpr PortAddressRow PortTable[2] = {
    {0x3F8, 0x3FD, 0x3FB, 0x0C, 0xEF, 0x10},  // COM1: IRQ4, vector 0Ch
    {0x2F8, 0x2FD, 0x2FB, 0x0B, 0xF7, 0x08},  // COM2: IRQ3, vector 0Bh
};

// The Parity name with its trailing blanks dropped ("ODD " is ODD).
std::string_view ParityName()
{
    std::string_view name = ParityText();
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return name;
}

}  // namespace

void SelectPort(uint8_t port)
{
    if (port == 1 || port == 2) Serial.PortAddresses = PortTable[port - 1];
}

int16_t SetLineSpeed(uint16_t speed)
{
    for (const SpeedDivisor& entry : UartSpeeds) {
        if (entry.Speed != speed) continue;
        const uint8_t lineControl = PortIn(Serial.PortAddresses.LineControl);
        PortOut(Serial.PortAddresses.LineControl, lineControl | LcrDivisorLatchAccess);
        PortOut(Serial.PortAddresses.Data, entry.Divisor & 0xFF);                        // DLL
        PortOut(Serial.PortAddresses.Data + InterruptEnableOffset, entry.Divisor >> 8);  // DLM
        PortOut(Serial.PortAddresses.LineControl, lineControl);
        return 0;
    }
    return -1;  // no divisor for that speed: the UART is not touched
}

uint8_t LineControlByte()
{
    uint8_t lineControl = 0;
    const std::string_view parity = ParityName();
    if (parity == "EVEN") {
        lineControl |= LcrParityEnable | LcrEvenParity;
    } else if (parity == "ODD") {
        lineControl |= LcrParityEnable;
    }  // any other name, normally "NONE": no parity
    if (SetupRecord.StopBits == 2) lineControl |= LcrTwoStopBits;
    switch (SetupRecord.DataBits) {
        case 6: lineControl |= LcrWordLength6; break;
        case 7: lineControl |= LcrWordLength7; break;
        case 8: lineControl |= LcrWordLength8; break;
        default: break;  // 5 data bits (and any other value)
    }
    return lineControl;
}
