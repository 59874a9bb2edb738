// The two paths the benchmarks measure, shared by the Google Benchmark program and by
// mordak-feed (which callgrind and strace run):
//   the interpretation alone: the interpreter's loop (FeedRun, a step at a time) over a buffer,
//     into a screen made ready by ScreenInit and TerminalReset on the calling thread, no main loop,
//     no UART;
//   the whole program: the headless machine's program (main loop, UART, ring, interrupt window,
//     interpreter, screen) receiving the buffer on COM1 until it has interpreted every byte.
#pragma once

#include <string>
#include <string_view>

// Powers the machine on and makes the screen and the interpreter ready, as start-up does.
void PrepareInterpreter();
// Every byte through the interpreter, in order, as the main loop's fused runs take them.
void InterpretBytes(std::string_view bytes);

// Starts the whole program on the headless machine once per process; later calls reset the
// terminal (ESC c) so that each workload starts from the same screen state.
void PrepareProgram();
// The bytes received on COM1 and interpreted through the main loop; returns when the program is
// idle again, every byte interpreted.
void ProgramReceives(std::string_view bytes);

// The whole file, or its first `prefix` bytes when prefix is non-zero. Empty on a read error.
std::string ReadWorkload(const std::string& path, size_t prefix = 0);
// The file name without its directories and its ".vt".
std::string WorkloadName(const std::string& path);
