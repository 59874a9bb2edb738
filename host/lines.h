// The COM lines inside host/: the state of each line and the operations of each kind of line
// (serial device, program on a pseudo-terminal, TCP connection) that lines.cpp dispatches to.
// COM numbers are 1 and 2; HostLines is indexed by com - 1.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "host/host.h"

struct HostLine {
    LineSpec Spec;
    std::string Option;    // "--com1" or "--com2", for messages
    int Fd = -1;           // -1 while the line is silent
    std::string Outgoing;  // bytes the UART sent that the line has not taken yet
    pid_t Child = -1;      // exec: the program, until it is reaped
    bool Lost = false;     // device: gone away; tried again every DeviceRetryMicros
    uint64_t RetryMicros = 0;
    bool Paced = false;          // --pace: the bytes reach the UART at the line speed
    bool FarEndStopped = false;  // exec: the UART sent XOFF, and no XON since
};

extern HostLine HostLines[2];

// Each opens its line, or returns false with `message` (without the option's name).
bool OpenExecLine(HostLine& line, std::string& message);
bool OpenTcpLine(HostLine& line, std::string& message);
bool OpenDeviceLine(uint8_t com, HostLine& line, std::string& message);

// The far end went away (read end of file or error): the line falls silent. A device is tried
// again later; a program is reaped when it has ended.
void EndExecLine(HostLine& line);
void LoseDeviceLine(uint8_t com, HostLine& line);

// Programs the device from the UART's registers when they ask for something new.
void ProgramDeviceLine(uint8_t com, HostLine& line);
// Gives the program's pseudo-terminal the UART's speed, which the program reads as its line's.
void ProgramExecLine(uint8_t com, HostLine& line);
void RetryDeviceLine(uint8_t com, HostLine& line, uint64_t nowMicros);
void ReapExecLine(HostLine& line);

// At the end of the run.
void CloseExecLine(HostLine& line);
void CloseDeviceLine(uint8_t com, HostLine& line);
