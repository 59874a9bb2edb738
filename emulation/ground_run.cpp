// The ground state's loop over a held run: what most received bytes are (text, line ends, cursor
// moves, renditions, character sets) taken in one loop that keeps the cursor, the rendition and
// the glyphs in its own variables (RunCursor) and gives them back to the screen at its end. Every
// byte it takes leaves what the state routines leave for it (interpreter.cpp); whatever else
// comes, it stops before, and the routines take it.
#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/base.h"
#include "emulation/emulation.h"
#include "emulation/interpreter.h"
#include "files/files.h"
#include "screen/screen.h"

namespace {

constexpr int LargestMove = 32767;  // as MoveCursor in interpreter.cpp: larger counts are ignored

// A control sequence's parameters as the state routines gather them: each wraps modulo 65536;
// Last is the index of the last one, as Interpreter.ParamIndex is at the final. Only those up to
// Last are set (the others are 0 to the state routines: Second says so).
struct Parameters {
    std::array<uint16_t, ParamCount> Values;
    uint32_t Last = 0;
    uint16_t Second() const { return Last >= 1 ? Values[1] : 0; }
};

// The parameters of ESC [ as ControlSequence takes them, from the eight bytes after ESC [ in one
// word, when they end there and no number in them has more than two digits (most cursor moves
// and renditions): every digit is found at once, so that numbers of one and two digits at random
// make no choice between them. 0 when they do not (ControlSequence goes byte by byte then).
[[gnu::always_inline]] inline uint16_t ParametersInAWord(const uint8_t* bytes, Parameters& p,
                                                         uint8_t& final)
{
    constexpr uint64_t High = 0x8080808080808080u;
    uint64_t word = 0;
    std::memcpy(&word, bytes + 2, sizeof word);
    // A byte is a digit when its low seven bits reach 30h but not 3Ah and its top bit is clear;
    // no sum below carries into the next byte.
    const uint64_t low = word & ~High;
    const uint64_t digits =
        (low + 0x5050505050505050u) & ~(low + 0x4646464646464646u) & ~word & High;
    uint64_t others = ~digits & High;  // the top bit of each byte that ends a number
    // A number of no, one or two digits from the pair of bytes where it starts, their low
    // nibbles taken (a digit's value): times Scale[its digits], the number is bits 8 to 15.
    constexpr uint32_t Scale[3] = {0, 256, 2561};
    static_assert(ParamCount > 8);
    unsigned start = 0;
    while (others != 0) {
        const unsigned end = static_cast<unsigned>(std::countr_zero(others)) / 8;
        const unsigned count = end - start;
        if (count > 2) break;
        const uint32_t pair = static_cast<uint32_t>(word >> (8 * start)) & 0x0F0F;
        p.Values[p.Last] = static_cast<uint8_t>((pair * Scale[count]) >> 8);
        const auto b = static_cast<uint8_t>(word >> (8 * end));
        if (b != ';') {
            final = b;
            return static_cast<uint16_t>(2 + end + 1);
        }
        ++p.Last;  // eight bytes hold no eleventh parameter
        others &= others - 1;
        start = end + 1;
    }
    p.Last = 0;
    return 0;
}

// ESC [ and the parameters, at most max bytes: the length up to and with the byte after them,
// and that byte, the final if it is one; 0 when the bytes end first or a separator abandons the
// sequence (the state routines take those).
[[gnu::always_inline]] inline uint16_t ControlSequence(const uint8_t* bytes, uint16_t max,
                                                       Parameters& p, uint8_t& final)
{
    if (std::endian::native == std::endian::little && max >= 10) {
        const uint16_t length = ParametersInAWord(bytes, p, final);
        if (length != 0) return length;
    }
    uint16_t length = 2;
    uint16_t value = 0;
    for (; length < max; ++length) {
        const uint8_t b = bytes[length];
        const auto digit = static_cast<uint8_t>(b - '0');
        if (digit <= 9) {
            value = static_cast<uint16_t>(value * 10 + digit);
            continue;
        }
        if (b != ';') break;
        p.Values[p.Last] = value;
        value = 0;
        if (++p.Last == ParamCount) return 0;  // an eleventh parameter abandons the sequence
    }
    if (length == max) return 0;
    final = bytes[length];  // any byte: the caller takes only the finals it knows
    p.Values[p.Last] = value;
    return static_cast<uint16_t>(length + 1);
}

uint16_t OneWhenZero(uint16_t p)
{
    return p == 0 ? 1 : p;
}

// CUU, CUD, CUF, CUB by P1 (1 when 0) in the given direction.
[[gnu::always_inline]] inline void MoveBy(RunCursor& cursor, const Parameters& p, int columns,
                                          int rows)
{
    const int n = OneWhenZero(p.Values[0]);
    if (n > LargestMove) return;
    RunMoveTo(cursor, cursor.Column + columns * n, cursor.Row + rows * n);
}

// SGR: a first 0, 1, 4, 5 or 7 starts afresh from normal, a later one adds its code, 22, 24, 25
// and 27 take one code away wherever they stand; the rest are ignored. One step a parameter.
[[gnu::always_inline]] inline void SelectRendition(RunCursor& cursor, const Parameters& p)
{
    auto step = [](const std::array<uint8_t, RenditionParameters>& steps, uint16_t value) {
        return value < RenditionParameters ? steps[value] : RenditionKeep;
    };
    RunRendition(cursor, step(RenditionStepOfParameter.First, p.Values[0]));
    for (uint32_t i = 1; i <= p.Last; ++i)
        RunRendition(cursor, step(RenditionStepOfParameter.Later, p.Values[i]));
}

// A control sequence whose final the loop takes, at most max bytes: its length, or 0 when the
// state routines are to take it.
[[gnu::always_inline]] inline uint16_t RunControlSequence(RunCursor& cursor, const uint8_t* bytes,
                                                          uint16_t max)
{
    Parameters p;
    uint8_t final = 0;
    const uint16_t length = ControlSequence(bytes, max, p, final);
    if (length == 0) return 0;
    if (final == 'm') {  // SGR, the most frequent
        SelectRendition(cursor, p);
        return length;
    }
    switch (final) {
        case 'H':  // CUP
        case 'f':  // HVP: row P1, column P2, each 1 when 0
            RunMoveTo(cursor, OneWhenZero(p.Second()), OneWhenZero(p.Values[0]));
            break;
        case 'A': MoveBy(cursor, p, 0, -1); break;  // CUU
        case 'B': MoveBy(cursor, p, 0, 1); break;   // CUD
        case 'C': MoveBy(cursor, p, 1, 0); break;   // CUF
        case 'D': MoveBy(cursor, p, -1, 0); break;  // CUB
        default: return 0;
    }
    return length;
}

// The printable bytes from the first on, at most max of the readable ones: sixteen looked at in
// one step where sixteen can be read, so that runs of text shorter than that make no choice
// between their lengths.
[[gnu::always_inline]] inline uint16_t RunOfText(const uint8_t* bytes, uint16_t readable,
                                                 uint16_t max)
{
#if defined(__SSE2__)
    if (readable >= 16) {
        const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const __m128i printable = _mm_cmpeq_epi8(_mm_max_epu8(text, _mm_set1_epi8(0x20)), text);
        const auto controls = static_cast<uint32_t>(~_mm_movemask_epi8(printable)) | 0x10000u;
        const auto length = static_cast<uint16_t>(std::countr_zero(controls));
        if (length < 16 || max <= 16) return std::min(length, max);
    }
#endif
    return PrintableRun(bytes, std::min(readable, max));
}

// A control of the ground state that the loop takes: false for the others. SO and SI come first
// and without a choice between them: text in two sets alternates them at random.
[[gnu::always_inline]] inline bool RunControl(RunCursor& cursor, uint8_t b)
{
    if ((b & 0xFE) == SO) {
        RunInvokeCharset(cursor, static_cast<uint16_t>(SI - b));  // SO: G1, SI: G0
        return true;
    }
    switch (b) {
        case CR: RunMoveTo(cursor, 1, cursor.Row); return true;
        case LF:
            RunIndex(cursor);
            if (cursor.NewLineMode) RunMoveTo(cursor, 1, cursor.Row);
            return true;
        case VT:
        case FF: RunIndex(cursor); return true;
        case BS: RunMoveTo(cursor, cursor.Column - 1, cursor.Row); return true;
        default: return false;
    }
}

}  // namespace

uint16_t GroundRun(const uint8_t* bytes, uint16_t max)
{
    if (Interpreter.CharHandler != GroundState) return 0;
    // With logging on the bytes are logged after the loop: no more than the log buffer holds
    // before it is written out.
    const bool logging = SetupRecord.Logging != 0;
    if (logging) max = std::min(max, LogRoom());
    RunCursor cursor;
    if (max == 0 || !TakeRunCursor(cursor)) return 0;
    const uint8_t* at = bytes;
    const uint8_t* const end = bytes + max;
    while (at < end) {
        const uint8_t b = *at;
        const auto left = static_cast<uint16_t>(end - at);
        if (b >= 0x20) {
            const int room = RunCellsRoom(cursor);
            if (room <= 0) break;  // a wrap: PutChar's
            const uint16_t count = RunOfText(at, left, static_cast<uint16_t>(room));
            RunCells(cursor, at, left, count);
            at += count;
            continue;
        }
        if (b == ESC) {
            uint16_t length = 0;
            if (left >= 3 && at[1] == '[') {
                length = RunControlSequence(cursor, at, left);
            } else if (left >= 3 && (at[1] == '(' || at[1] == ')')) {
                RunDesignateCharset(cursor, at[1] == '(' ? 0 : 1, at[2]);
                length = 3;
            }
            if (length == 0) break;
            at += length;
            continue;
        }
        if (!RunControl(cursor, b)) break;  // the state routines' (the bell, HT, the rest)
        ++at;
    }
    const auto taken = static_cast<uint16_t>(at - bytes);
    GiveBackRunCursor(cursor);
    if (taken != 0) {
        if (logging) LogBytes(bytes, taken);
        Interpreter.PreviousByte = bytes[taken - 1];
    }
    return taken;
}
