// The two 8250/16450 UARTs, register by register (no FIFO): COM1 at 3F8h on IRQ4, COM2 at 2F8h
// on IRQ3. The interrupt output reaches the PIC only with OUT2 set, as on a PC. An absent UART
// reads FFh on every register and ignores writes.
#include "platform/devices.h"

namespace vpc {
Uart Uarts[2];
}  // namespace vpc

using namespace vpc;

namespace {
// Register offsets from the base address.
constexpr uint8_t RegData = 0;             // RBR read, THR write; DLL with DLAB
constexpr uint8_t RegInterruptEnable = 1;  // IER; DLM with DLAB
constexpr uint8_t RegInterruptId = 2;      // IIR read (FCR write on a 16550, ignored here)
constexpr uint8_t RegLineControl = 3;      // LCR
constexpr uint8_t RegModemControl = 4;     // MCR
constexpr uint8_t RegLineStatus = 5;       // LSR
constexpr uint8_t RegModemStatus = 6;      // MSR
// Offset 7 is SCR, the scratch register: the default of the register switches below.

constexpr uint8_t LcrDlab = 0x80;  // divisor latch access

constexpr uint8_t IerErbfi = 0x01;  // received data available
constexpr uint8_t IerEtbei = 0x02;  // transmitter holding register empty
constexpr uint8_t IerElsi = 0x04;   // receiver line status
constexpr uint8_t IerMask = 0x0F;

constexpr uint8_t IirNone = 0x01;        // no interrupt pending
constexpr uint8_t IirLineStatus = 0x06;  // overrun, parity, framing error or break
constexpr uint8_t IirReceivedData = 0x04;
constexpr uint8_t IirTransmitterEmpty = 0x02;

constexpr uint8_t McrDtr = 0x01;
constexpr uint8_t McrRts = 0x02;
constexpr uint8_t McrOut1 = 0x04;
constexpr uint8_t McrOut2 = 0x08;
constexpr uint8_t McrLoop = 0x10;
constexpr uint8_t McrMask = 0x1F;

constexpr uint8_t LsrDr = 0x01;      // data ready
constexpr uint8_t LsrOe = 0x02;      // overrun error
constexpr uint8_t LsrThre = 0x20;    // transmitter holding register empty
constexpr uint8_t LsrTemt = 0x40;    // transmitter empty
constexpr uint8_t LsrErrors = 0x1E;  // OE, PE, FE, BI: cleared by reading LSR

constexpr uint8_t MsrCts = 0x10;
constexpr uint8_t MsrDsr = 0x20;
constexpr uint8_t MsrRi = 0x40;
constexpr uint8_t MsrDcd = 0x80;

// The state a BIOS serial initialisation leaves: 9600 bit/s (divisor 12), 8 data bits, no
// parity, 1 stop bit; modem control and interrupts off.
constexpr uint16_t PowerOnDivisor = 12;
constexpr uint8_t PowerOnLineControl = 0x03;

inline uint8_t InterruptIdentification(const Uart& uart)
{
    if ((uart.Ier & IerElsi) && (uart.Lsr & LsrErrors)) return IirLineStatus;
    if ((uart.Ier & IerErbfi) && (uart.Lsr & LsrDr)) return IirReceivedData;
    if ((uart.Ier & IerEtbei) && uart.ThreInterrupt) return IirTransmitterEmpty;
    return IirNone;
}

// The INTRPT output, wired to the PIC through OUT2 (which loop mode disconnects).
inline void UpdateIrq(Uart& uart)
{
    bool output = InterruptIdentification(uart) != IirNone;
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
        if (uart.Ier & IerEtbei) uart.ThreInterrupt = true;
        UpdateIrq(uart);
        return;
    }
    if (!uart.Paced) {  // no cable: the byte is on its way at once
        LineTransmitted(uart, value);
        if (uart.Ier & IerEtbei) uart.ThreInterrupt = true;
        UpdateIrq(uart);
        return;
    }
    // Paced: the holding register is busy for one character time. A byte written while it is
    // busy replaces the one waiting there, as in the hardware.
    uart.Thr = value;
    if (uart.Lsr & LsrThre) {
        uart.Lsr &= static_cast<uint8_t>(~(LsrThre | LsrTemt));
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
    uart.Lsr = LsrThre | LsrTemt;
    RecomputeLineTimes(uart);
}

uint8_t UartReadData(Uart& uart)
{
    if (!uart.Present) return 0xFF;
    if (uart.Lcr & LcrDlab) return uart.Dll;
    uart.Lsr &= static_cast<uint8_t>(~LsrDr);
    UpdateIrq(uart);
    ReceiverBufferRead(uart);
    return uart.Rbr;
}

uint8_t UartRead(Uart& uart, uint8_t reg)
{
    if (!uart.Present) return 0xFF;
    bool dlab = uart.Lcr & LcrDlab;
    switch (reg) {
        case RegData: return UartReadData(uart);                     // RBR, or DLL
        case RegInterruptEnable: return dlab ? uart.Dlm : uart.Ier;  // IER, or DLM
        case RegInterruptId: {  // IIR; reading it clears a THRE interrupt it reports
            uint8_t iir = InterruptIdentification(uart);
            if (iir == IirTransmitterEmpty) {
                uart.ThreInterrupt = false;
                UpdateIrq(uart);
            }
            return iir;
        }
        case RegLineControl: return uart.Lcr;
        case RegModemControl: return uart.Mcr;
        case RegLineStatus: {  // LSR; polling it is waiting, and reading clears the error bits
            PollingStep();
            uint8_t lsr = uart.Lsr;
            if (lsr & LsrErrors) {
                uart.Lsr &= static_cast<uint8_t>(~LsrErrors);
                UpdateIrq(uart);
            }
            return lsr;
        }
        case RegModemStatus: return ModemStatus(uart);
        default: return uart.Scr;  // SCR
    }
}

void UartWrite(Uart& uart, uint8_t reg, uint8_t value)
{
    if (!uart.Present) return;
    bool dlab = uart.Lcr & LcrDlab;
    switch (reg) {
        case RegData:  // THR, or DLL
            if (dlab) {
                Programmed(uart, uart.Dll, value);
            } else {
                Transmit(uart, value);
            }
            break;
        case RegInterruptEnable:  // IER, or DLM
            if (dlab) {
                Programmed(uart, uart.Dlm, value);
                break;
            }
            // Enabling the THRE interrupt while the holding register is empty raises it at once.
            if ((value & IerEtbei) && !(uart.Ier & IerEtbei) && (uart.Lsr & LsrThre)) {
                uart.ThreInterrupt = true;
            }
            uart.Ier = value & IerMask;
            UpdateIrq(uart);
            break;
        case RegInterruptId: break;  // FCR of a 16550: a 16450 has no FIFO
        case RegLineControl: Programmed(uart, uart.Lcr, value); break;
        case RegModemControl:
            Programmed(uart, uart.Mcr, value & McrMask);
            UpdateIrq(uart);
            break;
        case RegLineStatus: break;  // factory test only
        case RegModemStatus: break;
        default: uart.Scr = value; break;  // SCR
    }
}

void UartReceive(Uart& uart, uint8_t byte)
{
    if (uart.Lsr & LsrDr) {  // the previous byte was not read: it is lost
        uart.Lsr |= LsrOe;
        ++uart.Overruns;
    }
    uart.Rbr = byte & uart.WordMask;  // a shorter word has no higher bits, whatever the line
    uart.Lsr |= LsrDr;
    UpdateIrq(uart);
}

void UartTransmitDone(Uart& uart)
{
    uart.TransmitDoneMicros = Never;
    LineTransmitted(uart, uart.Thr);
    uart.Lsr |= LsrThre | LsrTemt;
    if (uart.Ier & IerEtbei) uart.ThreInterrupt = true;
    UpdateIrq(uart);
}

bool UartReceiverFull(const Uart& uart)
{
    return uart.Lsr & LsrDr;
}
bool UartReceivesSteadily(const Uart& uart)
{
    return uart.Ier == IerErbfi && (uart.Mcr & (McrOut2 | McrLoop)) == McrOut2 &&
           !(uart.Lcr & LcrDlab) && !(uart.Lsr & (LsrDr | LsrErrors));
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
