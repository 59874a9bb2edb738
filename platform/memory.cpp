// The memory the program reaches by segment:offset: the colour text buffer (B800h, 32 KiB), the
// monochrome text buffer (B000h, 4 KiB), the BIOS data area (0040h, 256 bytes) and, when a
// multitasker is emulated, its shadow buffer's segment (64 KiB). A write outside a segment's
// memory is dropped; a read outside it gives FFh.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/devices.h"

using namespace vpc;

namespace vpc {
std::array<uint8_t, ColourMemoryBytes> ColourMemory{};
bool ShadowOn = false;
std::array<uint8_t, BiosDataBytes> BiosData{};
}  // namespace vpc

namespace {
std::array<uint8_t, MonoMemoryBytes> MonoMemory{};
std::vector<uint8_t> ShadowSegmentMemory;  // only for a shadow segment of its own
FarPointer Shadow;

uint8_t* Segment(uint16_t segment, size_t& size)
{
    switch (segment) {
        case ColourTextSegment: size = ColourMemory.size(); return ColourMemory.data();
        case MonoTextSegment: size = MonoMemory.size(); return MonoMemory.data();
        case BiosDataSegment: size = BiosData.size(); return BiosData.data();
        default:
            if (ShadowOn && segment == Shadow.Segment) {
                size = ShadowSegmentMemory.size();
                return ShadowSegmentMemory.data();
            }
            size = 0;
            return nullptr;
    }
}

// The part of [offset, offset + count) that lies inside a segment of `size` bytes.
uint16_t Inside(size_t size, uint16_t offset, uint16_t count)
{
    if (offset >= size) return 0;
    return static_cast<uint16_t>(std::min<size_t>(count, size - offset));
}
}  // namespace

namespace vpc {

void ResetMemory()
{
    ColourMemory.fill(0);
    MonoMemory.fill(0);
    BiosData.fill(0);
}

void ResetShadow()
{
    ShadowOn = false;
    Shadow = FarPointer{};
    ShadowSegmentMemory.clear();
}

bool ShadowActive()
{
    return ShadowOn;
}
FarPointer ShadowBuffer()
{
    return Shadow;
}

uint8_t* ShadowMemory(size_t& size)
{
    uint8_t* memory = Segment(Shadow.Segment, size);
    if (!memory || Shadow.Offset >= size) {
        size = 0;
        return nullptr;
    }
    size -= Shadow.Offset;
    return memory + Shadow.Offset;
}

}  // namespace vpc

uint8_t* SegmentMemory(uint16_t segment, size_t& size)
{
    return Segment(segment, size);
}

void EnableShadowBuffer(uint16_t segment, uint16_t offset)
{
    EndSteadyRun();
    ShadowOn = true;
    Shadow = FarPointer{segment, offset};
    if (segment != ColourTextSegment && segment != MonoTextSegment && segment != BiosDataSegment) {
        ShadowSegmentMemory.assign(65536, 0);
    } else {
        ShadowSegmentMemory.clear();
    }
    // The multitasker's copy starts as what the display shows.
    size_t size = 0;
    uint8_t* shadow = ShadowMemory(size);
    size_t displaySize = 0;
    const uint8_t* display = Segment(InspectDisplay().Segment, displaySize);
    size_t page = std::min<size_t>(size_t{25} * InspectDisplay().Columns * 2, displaySize);
    if (shadow && display) std::memmove(shadow, display, std::min(page, size));
}

uint8_t PeekByte(uint16_t segment, uint16_t offset)
{
    size_t size = 0;
    const uint8_t* memory = Segment(segment, size);
    uint8_t value = offset < size ? memory[offset] : 0xFF;
    InterruptWindow();
    return value;
}

uint16_t PeekWord(uint16_t segment, uint16_t offset)
{
    size_t size = 0;
    const uint8_t* memory = Segment(segment, size);
    uint8_t low = offset < size ? memory[offset] : 0xFF;
    uint8_t high = size_t{offset} + 1 < size ? memory[offset + 1] : 0xFF;
    InterruptWindow();
    return static_cast<uint16_t>(high << 8 | low);
}

namespace vpc {
void PokeWordOutside(uint16_t segment, uint16_t offset, uint16_t value)
{
    size_t size = 0;
    uint8_t* memory = Segment(segment, size);
    if (offset < size) memory[offset] = static_cast<uint8_t>(value);
    if (size_t{offset} + 1 < size) memory[offset + 1] = static_cast<uint8_t>(value >> 8);
    InterruptWindow();
}
}  // namespace vpc

void CopyFromMemory(uint16_t segment, uint16_t offset, uint8_t* to, uint16_t count)
{
    size_t size = 0;
    const uint8_t* memory = Segment(segment, size);
    uint16_t inside = Inside(size, offset, count);
    if (inside) std::memcpy(to, memory + offset, inside);
    InterruptWindow();
}

namespace vpc {
void CopyToMemoryOutside(uint16_t segment, uint16_t offset, const uint8_t* from, uint16_t count)
{
    size_t size = 0;
    uint8_t* memory = Segment(segment, size);
    uint16_t inside = Inside(size, offset, count);
    if (inside) std::memcpy(memory + offset, from, inside);
    InterruptWindow();
}

void StoreCellsOutside(uint16_t segment, uint16_t offset, const uint8_t* characters,
                       const uint8_t* table, uint8_t attribute, uint16_t count)
{
    size_t size = 0;
    uint8_t* memory = Segment(segment, size);
    for (uint16_t i = 0; i < count; ++i) {
        const size_t at = size_t{offset} + 2 * size_t{i};
        if (at < size) memory[at] = table != nullptr ? table[characters[i]] : characters[i];
        if (at + 1 < size) memory[at + 1] = attribute;
    }
    InterruptWindow();
}

void StoreWordsOutside(uint16_t segment, uint16_t offset, uint16_t value, uint16_t count)
{
    size_t size = 0;
    uint8_t* memory = Segment(segment, size);
    for (uint16_t i = 0; i < count; ++i) {
        const size_t at = size_t{offset} + 2 * size_t{i};
        if (at < size) memory[at] = static_cast<uint8_t>(value);
        if (at + 1 < size) memory[at + 1] = static_cast<uint8_t>(value >> 8);
    }
    InterruptWindow();
}
}  // namespace vpc

void MoveMemory(uint16_t segment, uint16_t toOffset, uint16_t fromOffset, uint16_t count)
{
    size_t size = 0;
    uint8_t* memory = Segment(segment, size);
    uint16_t inside = std::min(Inside(size, toOffset, count), Inside(size, fromOffset, count));
    if (inside) std::memmove(memory + toOffset, memory + fromOffset, inside);
    InterruptWindow();
}
