// Inside emulation/ only: the one way a reply goes to the host, the controls by name, what the
// SGR parameters do, the printable run, and the ground-state loop of a held run.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "screen/screen.h"

// Bytes to the host, a held screen shown first (emulation/modes.cpp).
void SendReply(const uint8_t* bytes, uint16_t count);

constexpr uint8_t BEL = 0x07;
constexpr uint8_t BS = 0x08;
constexpr uint8_t HT = 0x09;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t VT = 0x0B;
constexpr uint8_t FF = 0x0C;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t SO = 0x0E;
constexpr uint8_t SI = 0x0F;
constexpr uint8_t ESC = 0x1B;

// What each SGR parameter does, by its value: a rendition code that a first parameter sets
// afresh from normal and a later one adds, or one that is taken away wherever it stands; every
// other value (the colours 30-47 among them) is ignored.
struct RenditionParameter {
    enum Kind : uint8_t { Ignored, Sets, Removes } What = Ignored;
    uint8_t Code = 0;
};
constexpr uint16_t RenditionParameters = 28;
constexpr std::array<RenditionParameter, RenditionParameters> RenditionByParameter = [] {
    std::array<RenditionParameter, RenditionParameters> table{};
    using P = RenditionParameter;
    table[0] = {P::Sets, RenditionNormal};
    table[1] = {P::Sets, RenditionBold};
    table[4] = {P::Sets, RenditionUnderline};
    table[5] = {P::Sets, RenditionBlink};
    table[7] = {P::Sets, RenditionReverse};
    table[22] = {P::Removes, RenditionBold};
    table[24] = {P::Removes, RenditionUnderline};
    table[25] = {P::Removes, RenditionBlink};
    table[27] = {P::Removes, RenditionReverse};
    return table;
}();
// The rendition step (RenditionStep) of each SGR parameter as a first parameter and as a later
// one; every value from RenditionParameters on is RenditionKeep.
struct RenditionParameterSteps {
    std::array<uint8_t, RenditionParameters> First{};
    std::array<uint8_t, RenditionParameters> Later{};
};
constexpr RenditionParameterSteps RenditionStepOfParameter = [] {
    RenditionParameterSteps steps{};
    for (uint16_t v = 0; v < RenditionParameters; ++v) {
        const RenditionParameter p = RenditionByParameter[v];
        if (p.What == RenditionParameter::Sets) {
            steps.First[v] = RenditionStep(RenditionOp::Set, p.Code);
            steps.Later[v] = RenditionStep(RenditionOp::Add, p.Code);
        } else if (p.What == RenditionParameter::Removes) {
            steps.First[v] = steps.Later[v] = RenditionStep(RenditionOp::Remove, p.Code);
        }
    }
    return steps;
}();

// The printable bytes from the first on, at most max. Eight bytes are looked at in one word: a
// byte below 20h gets its high bit set in `controls` (bytes from 80h on never do); a borrow can
// set it in a higher byte only after a lower one was set, so the lowest is the first control.
[[gnu::always_inline]] inline uint16_t PrintableRun(const uint8_t* bytes, uint16_t max)
{
    uint16_t length = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t EachByte = 0x0101010101010101;
        constexpr uint64_t HighBits = 0x8080808080808080;
        for (; max - length >= 8; length = static_cast<uint16_t>(length + 8)) {
            uint64_t word = 0;
            std::memcpy(&word, bytes + length, sizeof word);
            const uint64_t controls = (word - EachByte * 0x20) & ~word & HighBits;
            if (controls != 0)
                return static_cast<uint16_t>(length + std::countr_zero(controls) / 8);
        }
    }
    while (length < max && bytes[length] >= 0x20) ++length;
    return length;
}

// The ground state's bytes from the first on, at most max, as far as one loop takes them with
// the cursor in its own variables (RunCursor): printable runs, CR, LF, VT, FF, BS, SO, SI, the
// designations and the control sequences of the cursor moves and renditions; it stops before the
// first byte it does not take, a control sequence among them that it does not take whole. Each
// byte leaves what FeedByte leaves for it, the log and PreviousByte included; how many it took
// (0 when the interpreter is not in the ground state or the screen is not one TakeRunCursor
// takes).
uint16_t GroundRun(const uint8_t* bytes, uint16_t max);
