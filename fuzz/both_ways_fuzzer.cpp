// Fuzz target: host bytes run fused and step by step, one after the other in this process, each
// on a headless machine of its own that loads the program afresh (headless/both_ways.h); at every
// call the machine makes to its owner both must leave the same: video memory, BIOS data, the
// UARTs, the receive ring, the terminal cursor and region, the interpreter state, the settings,
// the display, machine time and the bytes sent. A difference ends the run naming the owner call
// and the field, with the input's bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "headless/both_ways.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string difference = BothWaysDifference({}, bytes);
    if (!difference.empty()) {
        std::fprintf(stderr, "both ways fuzzer: fused and step by step differ: %s\n",
                     difference.c_str());
        std::abort();
    }
    return 0;
}
