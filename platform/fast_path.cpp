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
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define MORDAK_BYTE_SHUFFLE 1
#endif

#include "platform/devices.h"

#pragma GCC diagnostic ignored "-Wattributes"

using namespace vpc;

namespace {
constexpr uint64_t FourCells = 0x0001000100010001u;  // a 16-bit cell value times this: four cells
}  // namespace

bool HostHasByteShuffle()
{
#if defined(MORDAK_BYTE_SHUFFLE)
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
#else
    return false;
#endif
}

bool vpc::HostShuffles = HostHasByteShuffle();

bool UseByteShuffle(bool use)
{
    const bool before = HostShuffles;
    HostShuffles = use && HostHasByteShuffle();
    return before;
}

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

// The string stores into B800h, a few cells a store. A run of more than one block's cells ends
// with a block that overlaps the one before it (its cells stored twice, the same both times), so
// that a short run costs one choice of block size rather than a choice for each block and part.
namespace {

constexpr bool Little = std::endian::native == std::endian::little;

// Where the cells of a string store go and what they hold, a block at a time (little-endian):
// the characters, translated through `Table` unless it is null, each with the attribute.
struct CellBlocks {
    uint8_t* Cells;
    const uint8_t* Characters;
    const uint8_t* Table;
    uint64_t Attributes;  // the attribute in the high byte of each of four cells

    [[gnu::always_inline]] uint64_t Character(uint16_t at) const
    {
        return Table != nullptr ? Table[Characters[at]] : Characters[at];
    }
    [[gnu::always_inline]] void Four(uint16_t at) const
    {
        uint64_t four = 0;
        if (Table != nullptr) {
            four = Character(at) | Character(at + 1) << 16 | Character(at + 2) << 32 |
                   Character(at + 3) << 48;
        } else {
            uint32_t characters = 0;
            std::memcpy(&characters, Characters + at, sizeof characters);
            four = characters;
            four = (four | four << 16) & 0x0000FFFF0000FFFFu;
            four = (four | four << 8) & 0x00FF00FF00FF00FFu;
        }
        four |= Attributes;
        std::memcpy(Cells + 2 * at, &four, sizeof four);
    }
    [[gnu::always_inline]] void Two(uint16_t at) const
    {
        const auto two =
            static_cast<uint32_t>(Character(at) | Character(at + 1) << 16 | Attributes);
        std::memcpy(Cells + 2 * at, &two, sizeof two);
    }
    [[gnu::always_inline]] void Store(uint16_t count) const
    {
        if (count >= 4) {
            for (uint16_t i = 0; i + 4 < count; i = static_cast<uint16_t>(i + 4)) Four(i);
            Four(static_cast<uint16_t>(count - 4));
        } else if (count >= 2) {
            Two(0);
            Two(static_cast<uint16_t>(count - 2));
        } else if (count == 1) {
            Cells[0] = static_cast<uint8_t>(Character(0));
            Cells[1] = static_cast<uint8_t>(Attributes >> 8);
        }
    }
};

#if defined(__SSE2__)
// The attribute in every byte of a vector. Built from a register: a byte spilled and read back
// four bytes wide (the compiler's own broadcast) cannot be forwarded from the store and stalls.
[[gnu::always_inline]] inline __m128i EveryByte(uint8_t attribute)
{
    return _mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int>(attribute * 0x01010101u)), 0);
}

// Eight characters interleaved with their attributes: eight cells in one 16-byte store.
[[gnu::always_inline]] inline void StoreEightText(uint8_t* cell, const uint8_t* characters,
                                                  __m128i attributes)
{
    const __m128i text = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(characters));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell), _mm_unpacklo_epi8(text, attributes));
}

// The cells of the first count of eight characters (count at most 8), in one 16-byte store: the
// eight cells there are read, the first count replaced, and all written back, so that the run's
// length makes no choice of stores. Eight characters must be readable, sixteen bytes of cells be
// inside the memory.
constexpr std::array<std::array<uint8_t, 16>, 9> FirstCells = [] {
    std::array<std::array<uint8_t, 16>, 9> masks{};
    for (size_t count = 0; count <= 8; ++count)
        for (size_t i = 0; i < 2 * count; ++i) masks[count][i] = 0xFF;
    return masks;
}();
[[gnu::always_inline]] inline void StoreFewCells(uint8_t* cell, __m128i text, uint8_t attribute,
                                                 uint16_t count)
{
    const __m128i cells = _mm_unpacklo_epi8(text, EveryByte(attribute));
    const __m128i mask =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(FirstCells[count].data()));
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cell));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell),
                     _mm_or_si128(_mm_and_si128(mask, cells), _mm_andnot_si128(mask, old)));
}
#endif

#if defined(MORDAK_BYTE_SHUFFLE)
// PSHUFB (SSSE3): each byte of index picks the byte of table its low four bits name, or 0 where
// its top bit is set. Written as an instruction, so that the path compiles for any x86-64 and is
// taken only where the host has it (HostShuffles).
[[gnu::always_inline]] inline __m128i ShuffleBytes(__m128i table, __m128i index)
{
    asm("pshufb %1, %0" : "+x"(table) : "xm"(index));
    return table;
}

// XLAT of sixteen characters: each row where the table differs from the byte itself changes the
// characters of that row by its difference. A character XOR the row's first byte is its place in
// the row (0 to 15) when it is in the row and 16 or more when not; adding 70h with saturation
// keeps the place in the low nibble and sets the top bit of every other, which picks 0.
[[gnu::always_inline]] inline __m128i TranslateSixteen(__m128i characters, const XlatTable& table)
{
    const __m128i others = _mm_set1_epi8(0x70);
    __m128i glyphs = characters;
    for (size_t r = 0; r < XlatTable::ShuffleRows; ++r) {
        const __m128i row = _mm_load_si128(reinterpret_cast<const __m128i*>(table.Row[r].data()));
        const __m128i difference =
            _mm_load_si128(reinterpret_cast<const __m128i*>(table.Difference[r].data()));
        const __m128i place = _mm_adds_epu8(_mm_xor_si128(characters, row), others);
        glyphs = _mm_xor_si128(glyphs, ShuffleBytes(difference, place));
    }
    return glyphs;
}
#endif

// Cell by cell, on any host.
[[gnu::always_inline]] inline void StoreEachCell(uint8_t* cell, const uint8_t* characters,
                                                 const uint8_t* table, uint8_t attribute,
                                                 uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i) {
        cell[2 * i] = table != nullptr ? table[characters[i]] : characters[i];
        cell[2 * i + 1] = attribute;
    }
}

}  // namespace

// LODSB, XLAT, STOSW for each character: sixteen translated characters a step where the host
// shuffles bytes, four translated cells a store otherwise.
[[gnu::always_inline]] void StoreCells(uint16_t segment, uint16_t offset, const uint8_t* characters,
                                       [[maybe_unused]] uint16_t readable, const XlatTable& table,
                                       uint8_t attribute, uint16_t count)
{
    if (segment == ColourTextSegment && size_t{offset} + 2 * size_t{count} <= ColourMemoryBytes) {
        uint8_t* cell = ColourMemory.data() + offset;
#if defined(MORDAK_BYTE_SHUFFLE)
        if (HostShuffles && table.Shuffles && count <= 16 && readable >= 16 &&
            size_t{offset} + 32 <= ColourMemoryBytes) {
            const __m128i glyphs = TranslateSixteen(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(characters)), table);
            const uint16_t first = count < 8 ? count : 8;  // no choice between run lengths
            StoreFewCells(cell, glyphs, attribute, first);
            StoreFewCells(cell + 16, _mm_srli_si128(glyphs, 8), attribute,
                          static_cast<uint16_t>(count - first));
            InterruptWindow();
            return;
        }
#endif
        if constexpr (Little) {
            CellBlocks{cell, characters, table.Bytes.data(), (uint64_t{attribute} << 8) * FourCells}
                .Store(count);
        } else {
            StoreEachCell(cell, characters, table.Bytes.data(), attribute, count);
        }
        InterruptWindow();
        return;
    }
    StoreCellsOutside(segment, offset, characters, table.Bytes.data(), attribute, count);
}

// LODSB, STOSW for each character: eight cells a 16-byte store where the host has them (the
// characters interleaved with the attribute), four otherwise, each character spread to the low
// byte of its cell.
[[gnu::always_inline]] void StoreText(uint16_t segment, uint16_t offset, const uint8_t* characters,
                                      [[maybe_unused]] uint16_t readable, uint8_t attribute,
                                      uint16_t count)
{
    if (segment == ColourTextSegment && size_t{offset} + 2 * size_t{count} <= ColourMemoryBytes) {
        uint8_t* cell = ColourMemory.data() + offset;
#if defined(__SSE2__)
        if (count <= 8 && readable >= 8 && size_t{offset} + 16 <= ColourMemoryBytes) {
            StoreFewCells(cell, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(characters)),
                          attribute, count);
            InterruptWindow();
            return;
        }
        if (count >= 8) {
            const __m128i attributes = EveryByte(attribute);
            uint16_t i = 0;
            for (; i + 8 < count; i = static_cast<uint16_t>(i + 8))
                StoreEightText(cell + 2 * i, characters + i, attributes);
            StoreEightText(cell + 2 * (count - 8), characters + count - 8, attributes);
            InterruptWindow();
            return;
        }
#endif
        if constexpr (Little) {
            CellBlocks{cell, characters, nullptr, (uint64_t{attribute} << 8) * FourCells}.Store(
                count);
        } else {
            StoreEachCell(cell, characters, nullptr, attribute, count);
        }
        InterruptWindow();
        return;
    }
    StoreCellsOutside(segment, offset, characters, nullptr, attribute, count);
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
