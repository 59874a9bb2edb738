// What the host sends in the tests that nothing is lost: every byte value but BEL (each of which
// would cost the bell's 125 ms), in an order that no pattern of the interpreter follows, the same
// for a given seed on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

inline std::string BytesButBel(size_t count, uint32_t seed)
{
    constexpr char Bel = 0x07;
    std::mt19937 random(seed);
    std::string bytes(count, 0);
    for (char& b : bytes) {
        do {
            b = static_cast<char>(random() & 0xFF);
        } while (b == Bel);
    }
    return bytes;
}
