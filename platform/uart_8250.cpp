// The two 8250/16450 UARTs, register by register (no FIFO): COM1 at 3F8h on IRQ4, COM2 at 2F8h
// on IRQ3. The interrupt output reaches the PIC only with OUT2 set, as on a PC. An absent UART
// reads FFh on every register and ignores writes.
#include "platform/devices.h"

namespace vpc {
Uart Uarts[2];
}  // namespace vpc

using namespace vpc;

namespace {

// The state a BIOS serial initialisation leaves: 9600 bit/s (divisor 12), 8 data bits, no
// parity, 1 stop bit; modem control and interrupts off.
constexpr uint16_t PowerOnDivisor = 12;
constexpr uint8_t PowerOnLineControl = 0x03;

inline uint8_t InterruptIdentification(const Uart& uart)
{
    if ((uart.Ier & IerLineStatus) && (uart.Lsr & LsrErrors)) return IirLineStatus;
    if ((uart.Ier & IerReceivedData) && (uart.Lsr & LsrDataReady)) return IirReceivedData;
    if ((uart.Ier & IerTransmitterEmpty) && uart.ThreInterrupt) return IirTransmitterEmpty;
    return IirNoInterrupt;
}

// The INTRPT output, wired to the PIC through OUT2 (which loop mode disconnects).
inline void UpdateIrq(Uart& uart)
{
    bool output = InterruptIdentification(uart) != IirNoInterrupt;
    bool wired = (uart.Mcr & McrOut2) && !(uart.Mcr & McrLoop);
    PicSetLine(uart.Irq, output && wired);
}

void Programmed(Uart& uart, uint8_t& reg, uint8_t value)
{
    if (reg == value) return;
    reg = value;
    RecomputeLineTimes(uart);
    if (Hooks.LineProgrammed) Hooks.LineProgrammed(uart.Com);
}

void Transmit(Uart& uart, uint8_t value)
{
    value &= uart.WordMask;  // the bits above the word length are never sent
    uart.ThreInterrupt = false;
    if (uart.Mcr & McrLoop) {  // loopback: the byte comes back to the receiver
        UartReceive(uart, value);
        if (uart.Ier & IerTransmitterEmpty) uart.ThreInterrupt = true;
        UpdateIrq(uart);
        return;
    }
    if (!uart.Paced) {  // no cable: the byte is on its way at once
        LineTransmitted(uart, value);
        if (uart.Ier & IerTransmitterEmpty) uart.ThreInterrupt = true;
        UpdateIrq(uart);
        return;
    }
    // Paced: the holding register is busy for one character time. A byte written while it is
    // busy replaces the one waiting there, as in the hardware.
    uart.Thr = value;
    if (uart.Lsr & LsrTransmitterHoldingEmpty) {
        uart.Lsr &= static_cast<uint8_t>(~(LsrTransmitterHoldingEmpty | LsrTransmitterEmpty));
        uart.TransmitDoneMicros = NowMicros + uart.CharacterMicros;
        RecomputeNextEvent();
    }
    UpdateIrq(uart);
}

uint8_t ModemStatus(const Uart& uart)
{
    if (!(uart.Mcr & McrLoop)) return MsrCts | MsrDsr | MsrDcd;  // a cable with a host on it
    uint8_t msr = 0;
    if (uart.Mcr & McrRts) msr |= MsrCts;
    if (uart.Mcr & McrDtr) msr |= MsrDsr;
    if (uart.Mcr & McrOut1) msr |= MsrRi;
    if (uart.Mcr & McrOut2) msr |= MsrDcd;
    return msr;
}

// A character time from which a poll of a busy transmitter sleeps instead of spinning: a
// shorter sleep would overshoot the character.
constexpr uint64_t TransmitterSleepMicros = 500;

// In real time a poll that finds the paced transmitter still sending a character sleeps until
// the next event, at the latest the end of that character, as the host idles in every wait:
// a program that polls THRE for each byte it sends (a paste at a low speed) would otherwise
// spin on the clock for as long as the line takes. What the sleep passes over is what the
// polls would have seen: due events run and interrupts come as they fall due.
void TransmitterWait(const Uart& uart)
{
    if (!Config.RealTime || (uart.Lsr & LsrTransmitterHoldingEmpty) ||
        uart.TransmitDoneMicros == Never ||
        uart.TransmitDoneMicros < NowMicros + TransmitterSleepMicros)
        return;
    PassTime();
}

}  // namespace

namespace vpc {

void ResetUart(Uart& uart, uint8_t com, bool present, bool paced)
{
    uart = Uart{};
    uart.Com = com;
    uart.Irq = com == 1 ? 4 : 3;
    uart.Present = present;
    uart.Paced = paced;
    uart.Unpaced = present && !paced;
    uart.Dll = PowerOnDivisor & 0xFF;
    uart.Dlm = PowerOnDivisor >> 8;
    uart.Lcr = PowerOnLineControl;
    uart.Lsr = LsrTransmitterHoldingEmpty | LsrTransmitterEmpty;
    RecomputeLineTimes(uart);
}

uint8_t UartReadData(Uart& uart)
{
    if (!uart.Present) return 0xFF;
    if (uart.Lcr & LcrDivisorLatchAccess) return uart.Dll;
    uart.Lsr &= static_cast<uint8_t>(~LsrDataReady);
    UpdateIrq(uart);
    ReceiverBufferRead(uart);
    return uart.Rbr;
}

uint8_t UartRead(Uart& uart, uint8_t reg)
{
    if (!uart.Present) return 0xFF;
    bool dlab = uart.Lcr & LcrDivisorLatchAccess;
    switch (reg) {
        case UartData: return UartReadData(uart);                     // RBR, or DLL
        case UartInterruptEnable: return dlab ? uart.Dlm : uart.Ier;  // IER, or DLM
        case UartInterruptId: {  // IIR; reading it clears a THRE interrupt it reports
            uint8_t iir = InterruptIdentification(uart);
            if (iir == IirTransmitterEmpty) {
                uart.ThreInterrupt = false;
                UpdateIrq(uart);
            }
            return iir;
        }
        case UartLineControl: return uart.Lcr;
        case UartModemControl: return uart.Mcr;
        case UartLineStatus: {  // LSR; polling it is waiting, and reading clears the error bits
            PollingStep();
            TransmitterWait(uart);
            uint8_t lsr = uart.Lsr;
            if (lsr & LsrErrors) {
                uart.Lsr &= static_cast<uint8_t>(~LsrErrors);
                UpdateIrq(uart);
            }
            return lsr;
        }
        case UartModemStatus: return ModemStatus(uart);
        default: return uart.Scr;  // SCR
    }
}

void UartWrite(Uart& uart, uint8_t reg, uint8_t value)
{
    if (!uart.Present) {
        if (Hooks.AbsentUartWritten) Hooks.AbsentUartWritten(uart.Com);
        return;
    }
    bool dlab = uart.Lcr & LcrDivisorLatchAccess;
    switch (reg) {
        case UartData:  // THR, or DLL
            if (dlab) {
                Programmed(uart, uart.Dll, value);
            } else {
                Transmit(uart, value);
            }
            break;
        case UartInterruptEnable:  // IER, or DLM
            if (dlab) {
                Programmed(uart, uart.Dlm, value);
                break;
            }
            // Enabling the THRE interrupt while the holding register is empty raises it at once.
            if ((value & IerTransmitterEmpty) && !(uart.Ier & IerTransmitterEmpty) &&
                (uart.Lsr & LsrTransmitterHoldingEmpty)) {
                uart.ThreInterrupt = true;
            }
            uart.Ier = value & IerWritable;
            UpdateIrq(uart);
            break;
        case UartInterruptId: break;  // FCR of a 16550: a 16450 has no FIFO
        case UartLineControl: Programmed(uart, uart.Lcr, value); break;
        case UartModemControl:
            Programmed(uart, uart.Mcr, value & McrWritable);
            UpdateIrq(uart);
            break;
        case UartLineStatus: break;  // factory test only
        case UartModemStatus: break;
        default: uart.Scr = value; break;  // SCR
    }
}

void UartReceive(Uart& uart, uint8_t byte)
{
    if (uart.Lsr & LsrDataReady) {  // the previous byte was not read: it is lost
        uart.Lsr |= LsrOverrun;
        ++uart.Overruns;
    }
    uart.Rbr = byte & uart.WordMask;  // a shorter word has no higher bits, whatever the line
    uart.Lsr |= LsrDataReady;
    UpdateIrq(uart);
}

void UartTransmitDone(Uart& uart)
{
    uart.TransmitDoneMicros = Never;
    LineTransmitted(uart, uart.Thr);
    uart.Lsr |= LsrTransmitterHoldingEmpty | LsrTransmitterEmpty;
    if (uart.Ier & IerTransmitterEmpty) uart.ThreInterrupt = true;
    UpdateIrq(uart);
}

bool UartReceiverFull(const Uart& uart)
{
    return uart.Lsr & LsrDataReady;
}
bool UartReceivesSteadily(const Uart& uart)
{
    return uart.Ier == IerReceivedData && (uart.Mcr & (McrOut2 | McrLoop)) == McrOut2 &&
           !(uart.Lcr & LcrDivisorLatchAccess) && !(uart.Lsr & (LsrDataReady | LsrErrors));
}
bool UartInLoopback(const Uart& uart)
{
    return uart.Mcr & McrLoop;
}

}  // namespace vpc

UartRegisters InspectUart(uint8_t com)
{
    const Uart& uart = Uarts[(com - 1) & 1];
    UartRegisters registers;
    registers.Present = uart.Present;
    registers.Divisor = static_cast<uint16_t>(uart.Dlm << 8 | uart.Dll);
    registers.InterruptEnable = uart.Ier;
    registers.LineControl = uart.Lcr;
    registers.ModemControl = uart.Mcr;
    registers.LineStatus = uart.Lsr;
    registers.ReceiverBuffer = uart.Rbr;
    registers.Overruns = uart.Overruns;
    return registers;
}
