// DOS and the run-time library: the heap, the chain of exit steps and the end of the process.
//
// The chain: RegisterExitStep puts a step on top and returns the one below it, which the step
// calls to hand on; the machine's own final step lies at the bottom and ends the process
// through MachineHooks::ProcessEnded (std::exit when that returns or is empty).
#include <cstdlib>
#include <vector>

#include "platform/devices.h"

using namespace vpc;

namespace {
// An allocation the heap cannot supply, before the program asked for null results: the run-time
// library ends the process with this message and DOS's "insufficient memory" error code.
constexpr char HeapErrorMessage[] = "\r\nRun-time error: out of heap memory\r\n";
constexpr uint8_t HeapErrorExitCode = 8;

bool HeapReturnsNull = false;
bool HeapFails = false;
// Blocks are never freed: the program keeps its one block to the end, and may keep it across a
// second power-on in the same process. The list itself is never destroyed, so the blocks stay
// reachable to the very end.
std::vector<void*>& Blocks = *new std::vector<void*>;

[[noreturn]] void FinalExitStep();
ExitStep TopStep = FinalExitStep;
bool Ending = false;
bool Ended = false;
uint8_t ExitCode = 0;

void FinalExitStep()
{
    WriteOutFiles();  // what a stream left unclosed wrote is not lost
    Ended = true;
    if (Hooks.ProcessEnded) Hooks.ProcessEnded(ExitCode);
    std::exit(ExitCode);
}
}  // namespace

namespace vpc {

void ResetProcess()
{
    HeapReturnsNull = false;
    HeapFails = false;
    TopStep = FinalExitStep;
    Ending = Ended = false;
    ExitCode = 0;
}

}  // namespace vpc

void InstallHeapReturnsNull()
{
    HeapReturnsNull = true;
}

void FailHeapAllocations(bool fail)
{
    HeapFails = fail;
}

void* HeapAllocate(uint32_t bytes)
{
    void* block = HeapFails ? nullptr : std::malloc(bytes ? bytes : 1);
    if (block) {
        Blocks.push_back(block);
    } else if (!HeapReturnsNull) {
        HeapExhausted();
    }
    InterruptWindow();
    return block;
}

void HeapExhausted()
{
    ConsoleWrite(HeapErrorMessage, sizeof HeapErrorMessage - 1);
    EndProcess(HeapErrorExitCode);
}

ExitStep RegisterExitStep(ExitStep step)
{
    ExitStep below = TopStep;
    TopStep = step;
    return below;
}

// Runs the chain from the top. A step that does not hand on still ends the process (the final
// step runs after it), and an EndProcess made from inside the chain takes its new code and goes
// straight to the final step instead of running the chain again.
void EndProcess(uint8_t exitCode)
{
    ExitCode = exitCode;
    if (!Ending) {
        Ending = true;
        TopStep();
    }
    FinalExitStep();
}

bool ProcessHasEnded()
{
    return Ended;
}
uint8_t ProcessExitCode()
{
    return ExitCode;
}
