// Inside platform/ only: the machine state behind the calls that the program makes for every
// received byte, and the inline interrupt window that the devices open at the end of each call.
// Each of those calls costs about what its instruction costs on a PC: CLI and STI are a store or
// two, an interrupt window is one test of a pending flag, a word written into the colour text
// buffer is a store, a row of cells copied into it one copy, asking for a shadow buffer where no
// multitasker runs is a test, and the cursor placement is four stores. The calls themselves are
// defined in fast_path.cpp and reach the program inlined through link-time optimisation. Included
// by devices.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/pc_hardware.h"
#include "platform/platform.h"

namespace vpc {

constexpr size_t ColourMemoryBytes = 32768;
extern std::array<uint8_t, ColourMemoryBytes> ColourMemory;  // segment B800h
extern bool ShadowOn;                                        // a multitasker's shadow buffer
// The host has a byte shuffle (x86's SSSE3): the translating string store takes sixteen
// characters a step. Found once from the processor; the tests switch it to try both ways.
extern bool HostShuffles;
FarPointer ShadowBuffer();

constexpr size_t BiosDataBytes = 256;
constexpr uint16_t BdaCursorPage0 = 0x50;            // 0040:0050 column, 0040:0051 row
extern std::array<uint8_t, BiosDataBytes> BiosData;  // segment 0040h
extern uint8_t BiosCursorRow;                        // the cursor of page 0
extern uint8_t BiosCursorColumn;

// The BIOS cursor of page 0 and its mirror in the BIOS data area.
inline void PlaceBiosCursor(uint8_t row, uint8_t column)
{
    BiosCursorRow = row;
    BiosCursorColumn = column;
    BiosData[BdaCursorPage0] = column;
    BiosData[BdaCursorPage0 + 1] = row;
}
// Any other segment: kept out of line, so that PokeWord stays small enough to be inlined.
[[gnu::noinline]] void PokeWordOutside(uint16_t segment, uint16_t offset, uint16_t value);
[[gnu::noinline]] void CopyToMemoryOutside(uint16_t segment, uint16_t offset, const uint8_t* from,
                                           uint16_t count);
// A null table stores the characters as they are (StoreText).
[[gnu::noinline]] void StoreCellsOutside(uint16_t segment, uint16_t offset,
                                         const uint8_t* characters, const uint8_t* table,
                                         uint8_t attribute, uint16_t count);
[[gnu::noinline]] void StoreWordsOutside(uint16_t segment, uint16_t offset, uint16_t value,
                                         uint16_t count);

// True exactly when the interrupt flag is set and the PIC has a request it may deliver; kept up
// to date by every change of IF, IRR, IMR and ISR, so that a window costs one test.
extern bool InterruptPending;
extern bool CpuInterruptFlag;
// The PIC has a request it may deliver now (an unmasked IRR bit above everything in service).
extern bool PicRequestReady;

void DeliverInterrupts();

inline void InterruptWindow()
{
    if (InterruptPending) DeliverInterrupts();
}

inline void UpdateInterruptPending()
{
    InterruptPending = CpuInterruptFlag && PicRequestReady;
}

}  // namespace vpc
