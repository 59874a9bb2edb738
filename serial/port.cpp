// Opening and closing the serial port: the line defaults, the interrupt handler's installation
// and removal, the PIC mask, and the exit step that releases the port on every way out.
#include <algorithm>

#include "base/base.h"
#include "serial/serial.h"
#include "serial/serial_state.h"

namespace {

constexpr uint8_t ModemControlOn = McrDtr | McrRts | McrOut2;  // 0Bh

}  // namespace

void SerialDefaults()
{
    if (Startup.SetupLoaded) return;
    SetupRecord.ComPort = 1;
    SetupRecord.BaudRate = 2400;
    // The fifth character byte is left as it is: only a setup file ever stores into it.
    SetupRecord.Parity.Length = 4;
    std::copy_n("NONE", 4, SetupRecord.Parity.Chars.begin());
    SetupRecord.DataBits = 8;
    SetupRecord.StopBits = 1;
}

int16_t OpenPort()
{
    if (Serial.PortOpen) return 0;
    if (SetupRecord.ComPort != 1 && SetupRecord.ComPort != 2) return -1;  // nothing touched
    SelectPort(SetupRecord.ComPort);
    const int16_t result = SetLineSpeed(SetupRecord.BaudRate);
    // Programmed even when the speed was refused: the divisor the UART held stays in force,
    // and the exit step closes the port after the caller's fatal exit.
    ProgramLine();
    return result;
}

void ProgramLine()
{
    if (Serial.PortOpen) return;
    Serial.PortOpen = true;
    Serial.RingHead = 0;
    Serial.RingTail = 0;
    Serial.RingCount = 0;
    Serial.SavedVector = DosGetInterruptVector(Serial.PortAddresses.Vector);
    DosSetInterruptVector(Serial.PortAddresses.Vector, ReceiveInterrupt);
    PortOut(Serial.PortAddresses.LineControl, LineControlByte());  // also clears DLAB
    PortOut(Serial.PortAddresses.LineControl + ModemControlOffset, ModemControlOn);
    PortIn(Serial.PortAddresses.Data);  // a byte left in the receive buffer is discarded
    PortOut(Serial.PortAddresses.Data + InterruptEnableOffset, IerReceivedData);
    PortOut(PicDataPort, PortIn(PicDataPort) & Serial.PortAddresses.PicEnableMask);
    // A reopen after an XOFF that was never cancelled: the ring is empty now, and a host that
    // obeyed the XOFF would wait for ever, since XON otherwise goes out only when a byte is
    // taken. So the reopen releases it.
    if (Serial.XoffSent) {
        Serial.XoffSent = false;
        SendByte(Xon);
    }
}

int16_t ClosePort()
{
    if (Serial.PortOpen) {
        Serial.PortOpen = false;
        PortOut(PicDataPort, PortIn(PicDataPort) | Serial.PortAddresses.PicDisableBit);
        DosSetInterruptVector(Serial.PortAddresses.Vector, Serial.SavedVector);
    }
    // The UART keeps IER 01h and MCR 0Bh: DTR and RTS stay asserted after the port is closed.
    return 0;
}

void SerialExit()
{
    ClosePort();
    if (Serial.ExitStepBeforeSerial != nullptr) Serial.ExitStepBeforeSerial();
}

void RegisterSerialExit()
{
    Serial.ExitStepBeforeSerial = RegisterExitStep(SerialExit);
}
