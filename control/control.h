// The top of the program, which uses every folder: the program's entry and its main loop. Only
// the machine's owners call it (host/main.cpp, the headless machine).
#pragma once

// The program: start-up in its fixed order, the main loop, shutdown. Ends the process.
[[noreturn]] void ProgramEntry();
void MainLoop();
