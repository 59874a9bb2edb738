// mordak-feed --interpret|--program [--prefix BYTES] FILE
//
// Feeds one workload once, through the interpretation alone or through the whole program, and
// prints "MODE WORKLOAD BYTES SECONDS MB_per_s" (MB = 10^6 bytes). The scripts of tools/bench/
// run it under callgrind (instructions per byte) and strace (system calls).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/bench/feed.h"

int main(int argc, char** argv)
{
    std::string mode, file;
    size_t prefix = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--interpret" || arg == "--program") {
            mode = arg.substr(2);
        } else if (arg == "--prefix" && i + 1 < argc) {
            prefix = std::strtoull(argv[++i], nullptr, 10);
        } else {
            file = arg;
        }
    }
    if (mode.empty() || file.empty()) {
        std::fputs("usage: mordak-feed --interpret|--program [--prefix BYTES] FILE\n", stderr);
        return 2;
    }
    const std::string bytes = ReadWorkload(file, prefix);
    const bool interpret = mode == "interpret";
    if (interpret) {
        PrepareInterpreter();
    } else {
        PrepareProgram();
    }
    const auto first = std::chrono::steady_clock::now();
    if (interpret) {
        InterpretBytes(bytes);
    } else {
        ProgramReceives(bytes);
    }
    const auto last = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(last - first).count();
    std::printf("%s %s %zu %.6f %.2f\n", mode.c_str(), WorkloadName(file).c_str(), bytes.size(),
                seconds, seconds > 0 ? static_cast<double>(bytes.size()) / 1e6 / seconds : 0.0);
    return 0;
}
