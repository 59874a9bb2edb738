// The ground state's loop over a held run: what most received bytes are (text, line ends, cursor
// moves, renditions, character sets) taken in one loop that keeps the cursor, the rendition and
// the glyphs in its own variables (RunCursor) and gives them back to the screen at its end. Every
// byte it takes leaves what the state routines leave for it (interpreter.cpp); whatever else
// comes, it stops before, and the routines take it.
#include <algorithm>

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

// ESC [, the parameters and a final, at most max bytes: the length up to and with the final, and
// the final itself; 0 when the bytes end first, or a separator abandons the sequence, or a byte
// that is neither a digit, a separator nor a final from @ to ~ comes before the final (the state
// routines take those).
[[gnu::always_inline]] inline uint16_t ControlSequence(const uint8_t* bytes, uint16_t max,
                                                       Parameters& p, uint8_t& final)
{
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
    final = bytes[length];
    if (final < '@' || final > '~') return 0;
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
// and 27 take one code away wherever they stand; the rest are ignored.
[[gnu::always_inline]] inline void SelectRendition(RunCursor& cursor, const Parameters& p)
{
    for (uint32_t i = 0; i <= p.Last; ++i) {
        if (p.Values[i] >= RenditionParameters) continue;
        const RenditionParameter r = RenditionByParameter[p.Values[i]];
        if (r.What == RenditionParameter::Removes) {
            RunRemoveRendition(cursor, r.Code);
        } else if (r.What == RenditionParameter::Sets) {
            if (i == 0) {
                RunSetRendition(cursor, r.Code);
            } else {
                RunAddRendition(cursor, r.Code);
            }
        }
    }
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
    uint16_t taken = 0;
    while (taken < max) {
        const uint8_t* at = bytes + taken;
        const auto left = static_cast<uint16_t>(max - taken);
        const uint8_t b = *at;
        if (b >= 0x20) {
            const uint16_t room = std::min(left, RunCellsRoom(cursor));
            if (room == 0) break;  // a wrap: PutChar's
            const uint16_t count = PrintableRun(at, room);
            RunCells(cursor, at, count);
            taken = static_cast<uint16_t>(taken + count);
            continue;
        }
        uint16_t length = 1;
        if (b == ESC) {
            if (left >= 3 && at[1] == '[') {
                length = RunControlSequence(cursor, at, left);
            } else if (left >= 3 && (at[1] == '(' || at[1] == ')')) {
                RunDesignateCharset(cursor, at[1] == '(' ? 0 : 1, at[2]);
                length = 3;
            } else {
                length = 0;
            }
            if (length == 0) break;
            taken = static_cast<uint16_t>(taken + length);
            continue;
        }
        switch (b) {
            case CR: RunMoveTo(cursor, 1, cursor.Row); break;
            case LF:
                RunIndex(cursor);
                if (cursor.NewLineMode) RunMoveTo(cursor, 1, cursor.Row);
                break;
            case VT:
            case FF: RunIndex(cursor); break;
            case BS: RunMoveTo(cursor, cursor.Column - 1, cursor.Row); break;
            case SO: RunInvokeCharset(cursor, 1); break;
            case SI: RunInvokeCharset(cursor, 0); break;
            default: length = 0; break;
        }
        if (length == 0) break;
        taken = static_cast<uint16_t>(taken + length);
    }
    GiveBackRunCursor(cursor);
    if (taken != 0) {
        if (logging) LogBytes(bytes, taken);
        Interpreter.PreviousByte = bytes[taken - 1];
    }
    return taken;
}
