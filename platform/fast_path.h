// The machine's calls that the program makes for every received byte, defined inline so that
// each costs about what its instruction costs on a PC: CLI and STI are a store or two, an
// interrupt window is one test of a pending flag, a word written into the colour text buffer is
// a store, asking for a shadow buffer where no multitasker runs is a test, and the cursor
// placement is four stores. They read the
// machine's own state, declared here for them alone; the program reaches that state only through
// the calls. Included by platform.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vpc {

constexpr uint16_t ColourSegment = 0xB800;
constexpr size_t ColourMemoryBytes = 32768;
extern std::array<uint8_t, ColourMemoryBytes> ColourMemory;  // segment B800h
extern bool ShadowOn;                                        // a multitasker's shadow buffer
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
void PokeWordOutside(uint16_t segment, uint16_t offset, uint16_t value);  // any other segment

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

inline void DisableInterrupts()  // CLI
{
    vpc::CpuInterruptFlag = false;
    vpc::InterruptPending = false;
}

inline void EnableInterrupts()  // STI; an interrupt window opens here
{
    vpc::CpuInterruptFlag = true;
    vpc::UpdateInterruptPending();
    vpc::InterruptWindow();
}

// B800h's memory holds every word below its last byte; any other word goes the general way.
inline void PokeWord(uint16_t segment, uint16_t offset, uint16_t value)
{
    if (segment == vpc::ColourSegment && offset + size_t{1} < vpc::ColourMemoryBytes) {
        vpc::ColourMemory[offset] = static_cast<uint8_t>(value);
        vpc::ColourMemory[offset + 1] = static_cast<uint8_t>(value >> 8);
        vpc::InterruptWindow();
        return;
    }
    vpc::PokeWordOutside(segment, offset, value);
}

// INT 10h AH=FEh: a plain BIOS hands ES:DI back unchanged.
inline FarPointer BiosGetShadowBuffer(FarPointer buffer)
{
    if (vpc::ShadowOn) buffer = vpc::ShadowBuffer();
    vpc::InterruptWindow();
    return buffer;
}

inline void BiosSetCursorPosition(uint8_t row, uint8_t column)  // INT 10h AH=02h, BH=0, DH, DL
{
    vpc::PlaceBiosCursor(row, column);
    vpc::InterruptWindow();
}
