// The serial driver's own state and inner operations, shared by the files of serial/ (and read
// by its tests); other folders use serial.h. The UART's registers and bits are the PC's
// (platform/pc_hardware.h). Serial.RingCount, Serial.XoffSent and the transmitter are shared
// with ReceiveInterrupt; the interrupt touches nothing else of the program.
//
// The receive interrupt runs only at the machine's interrupt windows, which open inside platform
// calls; the compiler cannot see through those calls, so the shared counters need no volatile.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc_hardware.h"
#include "platform/platform.h"

// The driver reaches IER from the data register and MCR from the line control register.
constexpr uint16_t InterruptEnableOffset = UartInterruptEnable - UartData;  // DLM with DLAB
constexpr uint16_t ModemControlOffset = UartModemControl - UartLineControl;

constexpr uint16_t RingSize = 1024;
constexpr int16_t XoffAbove = 768;  // XOFF when the 769th unread byte arrives
constexpr int16_t XonBelow = 256;   // XON when a byte is taken with fewer than this unread

// The configured port's row of the port table, loaded by SelectPort.
struct PortAddressRow {
    uint16_t Data = 0;          // RBR / THR; DLL when DLAB is set
    uint16_t LineStatus = 0;    // LSR
    uint16_t LineControl = 0;   // LCR
    uint8_t Vector = 0;         // the IRQ's interrupt vector
    uint8_t PicEnableMask = 0;  // AND into the IMR to unmask the IRQ
    uint8_t PicDisableBit = 0;  // OR into the IMR to mask it again
};
// The driver's state in one struct, as the program's load leaves it: ReloadSerial puts a fresh
// one back.
struct SerialState {
    PortAddressRow PortAddresses;  // the configured port's row, loaded by SelectPort
    std::array<uint8_t, RingSize> ReceiveRing{};
    uint16_t RingHead = 0;      // written only by ReceiveInterrupt
    uint16_t RingTail = 0;      // written only by ReceiveByte
    int16_t RingCount = 0;      // raised by ReceiveInterrupt, lowered by ReceiveByte
    uint32_t DroppedBytes = 0;  // bytes that arrived while the ring held 1024 unread bytes
    bool PortOpen = false;
    bool XoffSent = false;
    bool InReceiveInterrupt = false;  // ReceiveInterrupt is running: the interrupt flag is clear
    // The exit step registered before SerialExit, which SerialExit hands on to.
    ExitStep ExitStepBeforeSerial = nullptr;
    InterruptRoutine SavedVector = nullptr;  // what the port's vector held before OpenPort
};
extern SerialState Serial;

void SelectPort(uint8_t port);
int16_t SetLineSpeed(uint16_t speed);
uint8_t LineControlByte();  // parity, stop bits and word length from SetupRecord, DLAB clear
void ProgramLine();
void ReceiveInterrupt();
