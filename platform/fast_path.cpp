// The machine's calls that the program makes for every received byte: CLI, STI, a word into
// the colour text buffer, a row of cells copied or stored into it, the shadow buffer query and the
// cursor placement. Small on purpose: link-time optimisation inlines them into the program's
// per-byte path, and always_inline asks it to whatever its size estimate says (GCC's limit for
// functions not declared inline left PokeWord a call). A build without link-time optimisation keeps
// them plain calls, which is what the warning silenced here is about.
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/devices.h"

#pragma GCC diagnostic ignored "-Wattributes"

using namespace vpc;

namespace {
constexpr uint64_t FourCells = 0x0001000100010001u;  // a 16-bit cell value times this: four cells
}  // namespace

[[gnu::always_inline]] void DisableInterrupts()  // CLI
{
    CpuInterruptFlag = false;
    InterruptPending = false;
}

[[gnu::always_inline]] void EnableInterrupts()  // STI; an interrupt window opens here
{
    CpuInterruptFlag = true;
    UpdateInterruptPending();
    InterruptWindow();
}

// B800h's memory holds every word below its last byte; any other word goes the general way.
[[gnu::always_inline]] void PokeWord(uint16_t segment, uint16_t offset, uint16_t value)
{
    if (segment == ColourTextSegment && offset + size_t{1} < ColourMemoryBytes) {
        ColourMemory[offset] = static_cast<uint8_t>(value);
        ColourMemory[offset + 1] = static_cast<uint8_t>(value >> 8);
        InterruptWindow();
        return;
    }
    PokeWordOutside(segment, offset, value);
}

// REP MOVSB into B800h within its memory is one copy; any other copy goes the general way.
[[gnu::always_inline]] void CopyToMemory(uint16_t segment, uint16_t offset, const uint8_t* from,
                                         uint16_t count)
{
    if (segment == ColourTextSegment && size_t{offset} + count <= ColourMemoryBytes) {
        std::memcpy(ColourMemory.data() + offset, from, count);
        InterruptWindow();
        return;
    }
    CopyToMemoryOutside(segment, offset, from, count);
}

// The string store into B800h within its memory is one loop of cells; any other goes the general
// way.
[[gnu::always_inline]] void StoreCells(uint16_t segment, uint16_t offset, const uint8_t* characters,
                                       const uint8_t* table, uint8_t attribute, uint16_t count)
{
    if (segment == ColourTextSegment && size_t{offset} + 2 * size_t{count} <= ColourMemoryBytes) {
        uint8_t* cell = ColourMemory.data() + offset;
        // Four cells a store: the characters at the lower address of each cell.
        constexpr bool little = std::endian::native == std::endian::little;
        constexpr unsigned characterShift = little ? 0 : 8;
        const uint64_t attributes = (uint64_t{attribute} << (8 - characterShift)) * FourCells;
        uint16_t i = 0;
        for (; i + 4 <= count; i = static_cast<uint16_t>(i + 4), cell += 8) {
            const uint64_t four =
                (uint64_t{table[characters[i]]} | uint64_t{table[characters[i + 1]]} << 16 |
                 uint64_t{table[characters[i + 2]]} << 32 |
                 uint64_t{table[characters[i + 3]]} << 48)
                    << characterShift |
                attributes;
            std::memcpy(cell, &four, sizeof four);
        }
        if (count - i >= 2) {  // two cells more: one 4-byte store
            const auto two = static_cast<uint32_t>(
                (uint32_t{table[characters[i]]} | uint32_t{table[characters[i + 1]]} << 16)
                    << characterShift |
                static_cast<uint32_t>(attributes));
            std::memcpy(cell, &two, sizeof two);
            i = static_cast<uint16_t>(i + 2);
            cell += 4;
        }
        if (i < count) {
            cell[0] = table[characters[i]];
            cell[1] = attribute;
        }
        InterruptWindow();
        return;
    }
    StoreCellsOutside(segment, offset, characters, table, attribute, count);
}

// The untranslated string store into B800h within its memory: eight cells a 16-byte store where
// the host has them (the characters interleaved with the attribute), then on a little-endian
// host four and two a store (each character spread to the low byte of its cell), the rest one by
// one.
[[gnu::always_inline]] void StoreText(uint16_t segment, uint16_t offset, const uint8_t* characters,
                                      uint8_t attribute, uint16_t count)
{
    if (segment == ColourTextSegment && size_t{offset} + 2 * size_t{count} <= ColourMemoryBytes) {
        uint8_t* cell = ColourMemory.data() + offset;
        uint16_t i = 0;
#if defined(__SSE2__)
        if (count >= 8) {
            const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
            for (; i + 8 <= count; i = static_cast<uint16_t>(i + 8), cell += 16) {
                const __m128i eight =
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(characters + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(cell),
                                 _mm_unpacklo_epi8(eight, attributes));
            }
        }
#endif
        if constexpr (std::endian::native == std::endian::little) {
            const uint32_t attributes = uint32_t{attribute} * 0x01000100u;  // of two cells
            for (; i + 4 <= count; i = static_cast<uint16_t>(i + 4), cell += 8) {
                uint32_t four = 0;
                std::memcpy(&four, characters + i, sizeof four);
                uint64_t spread = four;
                spread = (spread | spread << 16) & 0x0000FFFF0000FFFFu;
                spread = (spread | spread << 8) & 0x00FF00FF00FF00FFu;
                spread |= uint64_t{attributes} * 0x100000001u;
                std::memcpy(cell, &spread, sizeof spread);
            }
            if (count - i >= 2) {
                const uint32_t two =
                    (uint32_t{characters[i]} | uint32_t{characters[i + 1]} << 16) | attributes;
                std::memcpy(cell, &two, sizeof two);
                i = static_cast<uint16_t>(i + 2);
                cell += 4;
            }
            if (i < count) {
                cell[0] = characters[i];
                cell[1] = attribute;
            }
        } else {
            for (; i < count; ++i, cell += 2) {
                cell[0] = characters[i];
                cell[1] = attribute;
            }
        }
        InterruptWindow();
        return;
    }
    StoreTextOutside(segment, offset, characters, attribute, count);
}

// REP STOSW into B800h within its memory is four cells a store, sixteen a step; any other goes
// the general way.
[[gnu::always_inline]] void StoreWords(uint16_t segment, uint16_t offset, uint16_t value,
                                       uint16_t count)
{
    if (segment == ColourTextSegment && size_t{offset} + 2 * size_t{count} <= ColourMemoryBytes) {
        uint8_t* cell = ColourMemory.data() + offset;
        const uint8_t word[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
        uint16_t inMemory = 0;  // the word as it lies in memory, low byte first
        std::memcpy(&inMemory, word, sizeof inMemory);
        const uint64_t four = inMemory * FourCells;
        uint16_t i = 0;
        for (; i + 16 <= count; i = static_cast<uint16_t>(i + 16), cell += 32) {
            std::memcpy(cell, &four, sizeof four);
            std::memcpy(cell + 8, &four, sizeof four);
            std::memcpy(cell + 16, &four, sizeof four);
            std::memcpy(cell + 24, &four, sizeof four);
        }
        for (; i + 4 <= count; i = static_cast<uint16_t>(i + 4), cell += 8)
            std::memcpy(cell, &four, sizeof four);
        for (; i < count; ++i, cell += 2) std::memcpy(cell, word, sizeof word);
        InterruptWindow();
        return;
    }
    StoreWordsOutside(segment, offset, value, count);
}

// INT 10h AH=FEh: a plain BIOS hands ES:DI back unchanged.
[[gnu::always_inline]] FarPointer BiosGetShadowBuffer(FarPointer buffer)
{
    if (ShadowOn) buffer = ShadowBuffer();
    InterruptWindow();
    return buffer;
}

[[gnu::always_inline]] void BiosSetCursorPosition(uint8_t row,
                                                  uint8_t column)  // INT 10h AH=02h, BH=0, DH, DL
{
    PlaceBiosCursor(row, column);
    InterruptWindow();
}
