// Fuzz target: any bytes from the user's terminal into the key decoder. The first byte chooses
// what the terminal's Backspace key sends (its low bit: 7Fh or 08h); the rest are the terminal's
// bytes. Checked: the decoder never crashes; the keys do not depend on how the bytes were split
// into reads (all at once, one byte at a time, or in pieces whose lengths the bytes themselves
// give), as long as no pause falls inside; after the pause nothing is pending; and no key is 0,
// which the BIOS never delivers.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/key_decoder.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "key bytes fuzzer: %s\n", what);
    std::abort();
}

std::vector<uint16_t> Decode(uint8_t backspace, const uint8_t* bytes, size_t size, int split)
{
    ResetKeyDecoder(backspace);
    std::vector<uint16_t> keys;
    size_t at = 0;
    while (at < size) {
        size_t piece = size - at;
        if (split == 1) piece = 1;
        if (split == 2) piece = std::min<size_t>(piece, 1 + bytes[at] % 7);
        DecodeKeyBytes(bytes + at, piece, keys);
        at += piece;
    }
    DecodeKeyPause(keys);
    if (KeyDecoderPending()) Fail("a sequence is still pending after the pause");
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t backspace = (data[0] & 1) != 0 ? 0x08 : 0x7F;
    const std::vector<uint16_t> whole = Decode(backspace, data + 1, size - 1, 0);
    for (uint16_t key : whole) {
        if (key == 0) Fail("a key of code 0");
    }
    if (Decode(backspace, data + 1, size - 1, 1) != whole)
        Fail("one byte a read decodes otherwise");
    if (Decode(backspace, data + 1, size - 1, 2) != whole) Fail("pieces decode otherwise");
    return 0;
}
