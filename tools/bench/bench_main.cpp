// mordak-bench WORKLOAD_DIR [Google Benchmark options]
//
// Two benchmarks per workload file (*.vt) of the directory: interpret/NAME, the bytes through
// FeedByte alone, and program/NAME, the bytes received on COM1 by the whole program on the
// headless machine. Each iteration feeds the whole file; MB/s counts 10^6 bytes. With
// MORDAK_FUSION=off the whole program runs every main-loop pass step by step and its
// benchmarks are named program-stepwise/NAME.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "tools/bench/feed.h"

namespace {

struct Workload {
    std::string Name;
    std::string Bytes;
};
std::vector<Workload> Workloads;

void Rates(benchmark::State& state, size_t bytes)
{
    const double total = static_cast<double>(bytes) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(total));
    state.counters["MB"] = benchmark::Counter(total / 1e6, benchmark::Counter::kIsRate);  // MB/s
}

void Interpret(benchmark::State& state, const Workload* workload)
{
    PrepareInterpreter();
    for (auto _ : state) InterpretBytes(workload->Bytes);
    Rates(state, workload->Bytes.size());
}

void WholeProgram(benchmark::State& state, const Workload* workload)
{
    PrepareProgram();
    for (auto _ : state) ProgramReceives(workload->Bytes);
    Rates(state, workload->Bytes.size());
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fputs("usage: mordak-bench WORKLOAD_DIR [--benchmark_...]\n", stderr);
        return 2;
    }
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        if (entry.path().extension() == ".vt") paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    if (paths.empty()) {
        std::fprintf(stderr, "mordak-bench: no *.vt workloads in %s\n", argv[1]);
        return 1;
    }
    Workloads.reserve(paths.size());
    for (const std::string& path : paths)
        Workloads.push_back({WorkloadName(path), ReadWorkload(path)});
    for (const Workload& w : Workloads) {
        benchmark::RegisterBenchmark(("interpret/" + w.Name).c_str(), Interpret, &w)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    const std::string program = FusionFromEnvironment() ? "program/" : "program-stepwise/";
    for (const Workload& w : Workloads) {
        benchmark::RegisterBenchmark((program + w.Name).c_str(), WholeProgram, &w)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
