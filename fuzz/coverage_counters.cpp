// The inline 8-bit coverage counters of every instrumented file of the fuzz target, between the
// bounds that the linker gives their section. Compiled without coverage instrumentation: an
// instrumented file that named these bounds would have its own references to them renamed, and
// its counters would never reach libFuzzer.
#include "fuzz/coverage_counters.h"

extern "C" uint8_t __start___sancov_cntrs[];
extern "C" uint8_t __stop___sancov_cntrs[];

uint8_t* CoverageCounters(size_t& count)
{
    count = static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
    return __start___sancov_cntrs;
}
