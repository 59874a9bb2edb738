// The PC's hardware facts, as its datasheets and its BIOS name them: the 8250/16450's registers
// and bits, its clock and the divisors of the speeds a PC program offers, the flow control
// characters, the 8259's ports, the BIOS's codes of the keys the program and the host both name,
// the key click's tone, the video modes and buffers, and the CGA's ports. One set of names for the
// machine's model of the devices (platform/), its wiring to Linux (host/) and the program's
// drivers. Constants only.
#pragma once

#include <array>
#include <cstdint>

// ---- 8250/16450 UART --------------------------------------------------------------------------

// Register offsets from the UART's base address (3F8h COM1, 2F8h COM2).
constexpr uint8_t UartData = 0;             // RBR read, THR write; DLL with DLAB
constexpr uint8_t UartInterruptEnable = 1;  // IER; DLM with DLAB
constexpr uint8_t UartInterruptId = 2;      // IIR read (FCR write on a 16550)
constexpr uint8_t UartLineControl = 3;      // LCR
constexpr uint8_t UartModemControl = 4;     // MCR
constexpr uint8_t UartLineStatus = 5;       // LSR
constexpr uint8_t UartModemStatus = 6;      // MSR
constexpr uint8_t UartScratch = 7;          // SCR

constexpr uint8_t LcrWordLengthMask = 0x03;  // LCR bits 1-0, WLS: 5 + value data bits
constexpr uint8_t LcrWordLength6 = 0x01;     // WLS: 6 data bits
constexpr uint8_t LcrWordLength7 = 0x02;     // WLS: 7 data bits
constexpr uint8_t LcrWordLength8 = 0x03;     // WLS: 8 data bits
constexpr uint8_t LcrTwoStopBits = 0x04;     // LCR bit 2, STB (1.5 with 5 data bits)
constexpr uint8_t LcrParityEnable = 0x08;    // LCR bit 3, PEN
constexpr uint8_t LcrEvenParity = 0x10;      // LCR bit 4, EPS
constexpr uint8_t LcrStickParity = 0x20;     // LCR bit 5: parity bit fixed (mark when EPS clear)
constexpr uint8_t LcrSetBreak = 0x40;        // LCR bit 6
constexpr uint8_t LcrDivisorLatchAccess = 0x80;  // LCR bit 7, DLAB

constexpr uint8_t IerReceivedData = 0x01;      // IER bit 0, ERBFI
constexpr uint8_t IerTransmitterEmpty = 0x02;  // IER bit 1, ETBEI
constexpr uint8_t IerLineStatus = 0x04;        // IER bit 2, ELSI
constexpr uint8_t IerWritable = 0x0F;          // bits 4-7 read 0

constexpr uint8_t IirNoInterrupt = 0x01;       // IIR bit 0: nothing pending
constexpr uint8_t IirLineStatus = 0x06;        // overrun, parity, framing error or break
constexpr uint8_t IirReceivedData = 0x04;      // received data available
constexpr uint8_t IirTransmitterEmpty = 0x02;  // transmitter holding register empty

constexpr uint8_t McrDtr = 0x01;       // MCR bit 0, data terminal ready
constexpr uint8_t McrRts = 0x02;       // MCR bit 1, request to send
constexpr uint8_t McrOut1 = 0x04;      // MCR bit 2
constexpr uint8_t McrOut2 = 0x08;      // MCR bit 3, OUT2: gates the UART's IRQ line to the PIC
constexpr uint8_t McrLoop = 0x10;      // MCR bit 4, loopback
constexpr uint8_t McrWritable = 0x1F;  // bits 5-7 read 0

constexpr uint8_t LsrDataReady = 0x01;                // LSR bit 0, DR
constexpr uint8_t LsrOverrun = 0x02;                  // LSR bit 1, OE
constexpr uint8_t LsrTransmitterHoldingEmpty = 0x20;  // LSR bit 5, THRE
constexpr uint8_t LsrTransmitterEmpty = 0x40;         // LSR bit 6, TEMT
constexpr uint8_t LsrErrors = 0x1E;                   // OE, PE, FE, BI: cleared by reading LSR

constexpr uint8_t MsrCts = 0x10;  // MSR bit 4, clear to send
constexpr uint8_t MsrDsr = 0x20;  // MSR bit 5, data set ready
constexpr uint8_t MsrRi = 0x40;   // MSR bit 6, ring indicator
constexpr uint8_t MsrDcd = 0x80;  // MSR bit 7, data carrier detect

// The divisor latch divides this: the 1.8432 MHz crystal over 16.
constexpr uint32_t UartClockHz = 115200;

// The speeds a PC program offers and their divisors: 115200 over the speed, 110 bit/s with the
// fraction dropped (1047), 2000 bit/s with the next integer above (58), so both stand for
// slightly different speeds on the wire.
struct SpeedDivisor {
    uint16_t Speed;  // bits per second
    uint16_t Divisor;
};
constexpr std::array<SpeedDivisor, 14> UartSpeeds = {{
    {50, 2304},
    {75, 1536},
    {110, 1047},
    {150, 768},
    {300, 384},
    {600, 192},
    {1200, 96},
    {1800, 64},
    {2000, 58},
    {2400, 48},
    {4800, 24},
    {9600, 12},
    {19200, 6},
    {38400, 3},
}};

// ---- Flow control -----------------------------------------------------------------------------

constexpr uint8_t Xon = 0x11;   // DC1: go on sending
constexpr uint8_t Xoff = 0x13;  // DC3: stop sending

// ---- 8259 PIC ---------------------------------------------------------------------------------

constexpr uint16_t PicCommandPort = 0x20;    // ICW1, OCW2, OCW3 written; IRR or ISR read
constexpr uint16_t PicDataPort = 0x21;       // IMR (OCW1); ICW2 and ICW4 written
constexpr uint8_t PicEndOfInterrupt = 0x20;  // OCW2 with EOI set, SL clear: non-specific EOI

// ---- BIOS keyboard ----------------------------------------------------------------------------

// A key as the BIOS delivers it: scan code in the high byte, character code in the low byte.
using KeyCode = uint16_t;

constexpr KeyCode KeyEsc = 0x011B;
constexpr KeyCode KeyF1 = 0x3B00;
constexpr KeyCode KeyF2 = 0x3C00;
constexpr KeyCode KeyF3 = 0x3D00;
constexpr KeyCode KeyF4 = 0x3E00;
constexpr KeyCode KeyF5 = 0x3F00;
constexpr KeyCode KeyF6 = 0x4000;
constexpr KeyCode KeyF7 = 0x4100;
constexpr KeyCode KeyF8 = 0x4200;
constexpr KeyCode KeyF9 = 0x4300;
constexpr KeyCode KeyF10 = 0x4400;

constexpr KeyCode KeyBackspace = 0x0E08;
constexpr KeyCode KeyTab = 0x0F09;
constexpr KeyCode KeyReturn = 0x1C0D;  // Enter, and the keypad's Enter
constexpr KeyCode KeyHome = 0x4700;
constexpr KeyCode KeyUp = 0x4800;
constexpr KeyCode KeyPgUp = 0x4900;
constexpr KeyCode KeyLeft = 0x4B00;
constexpr KeyCode KeyRight = 0x4D00;
constexpr KeyCode KeyEnd = 0x4F00;
constexpr KeyCode KeyDown = 0x5000;
constexpr KeyCode KeyPgDn = 0x5100;
constexpr KeyCode KeyIns = 0x5200;
constexpr KeyCode KeyDel = 0x5300;

// The numeric keypad with NumLock on: its own scan code, the character it types.
constexpr KeyCode KeyPad0 = 0x5230;
constexpr KeyCode KeyPad1 = 0x4F31;
constexpr KeyCode KeyPad2 = 0x5032;
constexpr KeyCode KeyPad3 = 0x5133;
constexpr KeyCode KeyPad4 = 0x4B34;
constexpr KeyCode KeyPad5 = 0x4C35;
constexpr KeyCode KeyPad6 = 0x4D36;
constexpr KeyCode KeyPad7 = 0x4737;
constexpr KeyCode KeyPad8 = 0x4838;
constexpr KeyCode KeyPad9 = 0x4939;
constexpr KeyCode KeyPadPeriod = 0x532E;
constexpr KeyCode KeyPadStar = 0x372A;
constexpr KeyCode KeyPadMinus = 0x4A2D;
constexpr KeyCode KeyPadPlus = 0x4E2B;

// ---- Speaker ----------------------------------------------------------------------------------

// The key click's tone: the program sounds it for every key when the click is on, and the host
// tells it from the bell by this frequency (it rings the user's bell for the bell only).
constexpr uint16_t KeyClickHz = 250;

// ---- Video ------------------------------------------------------------------------------------

constexpr uint8_t VideoModeColourText80 = 3;  // 80x25 colour text
constexpr uint8_t VideoModeMonochrome = 7;    // 80x25 monochrome text, the MDA's only mode
constexpr uint16_t ColourTextSegment = 0xB800;
constexpr uint16_t MonoTextSegment = 0xB000;

constexpr uint16_t CgaModeControlPort = 0x3D8;
constexpr uint16_t CgaStatusPort = 0x3DA;
constexpr uint8_t CgaStatusVerticalRetrace = 0x08;  // 3DAh bit 3
