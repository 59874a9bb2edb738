// The fuzz target's own coverage counters, for a target that runs each input in a child
// process and copies the child's counters back before libFuzzer reads them.
#pragma once

#include <cstddef>
#include <cstdint>

uint8_t* CoverageCounters(size_t& count);
