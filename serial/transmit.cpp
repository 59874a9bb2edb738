// Transmission: one byte at a time, polled, from the main program (keys, replies) and from
// ReceiveInterrupt (XOFF).
#include "serial/serial.h"
#include "serial/serial_state.h"

// Both contexts write the transmit holding register. Interrupts are off between the last look
// at THRE and the write of the byte, so ReceiveInterrupt cannot put its XOFF in between and
// have one byte overwrite the other. Inside the interrupt the flag is already clear and must
// stay clear; the platform has no PUSHF, so Serial.InReceiveInterrupt stands for the saved flag.
void SendByte(uint8_t b)
{
    const bool interruptsWereOn = !Serial.InReceiveInterrupt;
    for (;;) {
        while ((PortIn(Serial.PortAddresses.LineStatus) & LsrTransmitterHoldingEmpty) == 0) {
        }  // no time limit
        DisableInterrupts();
        if ((PortIn(Serial.PortAddresses.LineStatus) & LsrTransmitterHoldingEmpty) != 0) break;
        if (interruptsWereOn) EnableInterrupts();  // XOFF went out first: wait for it
    }
    PortOut(Serial.PortAddresses.Data, b);
    if (interruptsWereOn) EnableInterrupts();
}
