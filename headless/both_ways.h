// Both ways in one process: the same host bytes run fused and step by step on two headless
// machines one after the other (each loads the program afresh), what the owner can see taken at
// every call the machine makes to its owner, and the first difference named: which call, which
// field, and for video memory which cell. For the fuzz target and the property test of fused
// passes, which need thousands of inputs a second and cannot give each run a process.
#pragma once

#include <string>
#include <string_view>

#include "headless/headless.h"

// "" when both ways agree at every owner call; otherwise what differs first. The host sends
// `bytes` at once, the program runs until idle, then F10 ends it.
std::string BothWaysDifference(const HeadlessOptions& options, std::string_view bytes);
