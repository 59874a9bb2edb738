// The tools' switch for fused main-loop passes (MachineConfig::FusedPasses): MORDAK_FUSION=off
// (or 0) in the environment runs every pass step by step, to compare the two or to measure
// what fusion gains. Unset, or any other value: fused, as in a real run.
#pragma once

#include <cstdlib>
#include <string_view>

inline bool FusionFromEnvironment()
{
    const char* value = std::getenv("MORDAK_FUSION");
    if (value == nullptr) return true;
    const std::string_view setting = value;
    return setting != "off" && setting != "0";
}
