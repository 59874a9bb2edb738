// The top of the program, which uses every folder: the program's entry and its main loop. Only
// the machine's owners call it (host/main.cpp, the headless machine).
#pragma once

// The program: start-up in its fixed order, the main loop, shutdown. Ends the process.
[[noreturn]] void ProgramEntry();
void MainLoop();

// Puts every folder's state back to its load-time values, as a fresh load of the program would
// leave it; the machine's owner calls it before starting the program again in one process, after
// the machine's own power-on.
void ProgramReload();
