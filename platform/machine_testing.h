// The virtual PC's controls for tests only: fault injection in the DOS file services and the
// heap, and the inner state of the interrupt controller and the CGA. host/ and tools never
// include this header.
#pragma once

#include <cstdint>

#include "platform/machine.h"

struct PicRegisters {
    uint8_t Mask = 0;       // IMR, port 21h
    uint8_t Request = 0;    // IRR
    uint8_t InService = 0;  // ISR
};
PicRegisters InspectPic();
bool InterruptFlag();
uint32_t InterruptsDeliveredCount();  // hardware interrupts delivered since power-on
// Main-loop passes carried out as part of a fused run since power-on.
uint64_t FusedPassCount();
uint32_t CgaPictureOffCount();  // how often 3D8h switched the picture off
// The translating string store's sixteen-character step on a host with a byte shuffle: whether
// the host has one, and switching its use (the setting before is returned).
bool HostHasByteShuffle();
bool UseByteShuffle(bool use);

// ---- Fault injection --------------------------------------------------------------------------

enum class FileOperation : uint8_t {
    OpenExisting,
    Create,
    CreateNew,
    Read,
    Write,
    Close,
    Rename,
    Delete,
    StreamOpenAppend,
    StreamCreate,
    StreamWrite,  // the write of a full buffer, or of what a flush or close writes out
    StreamClose,
};
// The nth next call (1 = the next one) of the operation fails with `result`; a Read, Write or
// StreamWrite then moves `moved` bytes first (a short transfer).
void FailFileOperation(FileOperation operation, uint32_t nth = 1, int16_t result = IoDiskWriteError,
                       uint16_t moved = 0);
void FailHeapAllocations(bool fail);
