// The serial line as other folders see it: the UART driver with its interrupt-fed receive ring,
// XON/XOFF flow control and polled transmission.
#pragma once

#include <cstdint>

#include "platform/platform.h"

void SerialDefaults();     // start-up: the line defaults while no setup file was loaded
int16_t OpenPort();        // 0, or -1 for a port other than 1 or 2 or a speed with no divisor
int16_t ClosePort();       // always 0
int16_t ReceivedCount();   // RingCount: unread bytes in the ReceiveRing
uint8_t ReceiveByte();     // the oldest unread byte; sends XON when due
void SendByte(uint8_t b);  // waits for the transmitter, then writes the byte
void SerialExit();         // exit step: releases the port on every way out

// Reception in the steady state, for fused main-loop passes (CODE-MAP, "fused passes"): the
// bytes of the next passes that may be fused (at most max; 0: none), and the reception of count
// such passes in one step, their bytes through the ring as ReceiveInterrupt and ReceiveByte leave
// them (false, with nothing done, for more than SteadyPassesRemaining). Taken before the bytes
// are acted upon, as each pass takes its byte before FeedByte.
uint16_t SteadyBytes(uint8_t* to, uint16_t max);
bool TakeSteadyBytes(const uint8_t* bytes, uint16_t count);
// The driver's conditions of the guard and the machine's after them (the checks of a run).
FusionCondition SteadyCondition();

// The receive ring's counters, for the machine's owners to inspect (control/read_back.cpp).
struct ReceiveRingCounters {
    int16_t Count = 0;
    uint16_t Head = 0;
    uint16_t Tail = 0;
    uint16_t Size = 0;
    uint32_t Dropped = 0;  // bytes that arrived while the ring was full, since the start
};
ReceiveRingCounters InspectReceiveRing();

// Start-up: SerialExit into the exit chain, so that every later exit frees the port.
void RegisterSerialExit();

// The load-time values of this folder's state, put back by ProgramReload (control/reload.cpp),
// the loader's step before the program starts again in the same process.
void ReloadSerial();
