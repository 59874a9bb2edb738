// A program's pseudo-terminal read beside the machine. The kernel hands a reader of a
// pseudo-terminal at most 4 KiB a read, and under a flood those reads cost the host as much as
// interpreting the bytes; here a thread of the line's own makes them while the machine works
// through what the earlier ones brought. The thread reads while the line would be read (it is
// not held: flow control, a ZMODEM sender, a tool's full input) and at most LineReadsAhead reads
// are waiting; each read's bytes reach the UART in the machine's own context, a read at a time,
// through the same delivery as a direct read.
#pragma once

#include <cstddef>
#include <cstdint>

// What a look at the line's read found.
enum class LineReadResult : uint8_t { Waiting, Bytes, Ended };

// Starts the line's reader on `fd` (nonblocking) unless it runs already; true when it runs, false
// when no thread could be started (the line is then read directly).
bool StartLineReader(uint8_t com, int fd);
constexpr unsigned LineReadsAhead = 16;
// Whether the thread may read (the line would be read now, whatever the UART's queue holds).
void LetLineReadAhead(uint8_t com, bool may);
// The bytes of the oldest read waiting, or of a read made here when none waits (valid until the
// next take); Waiting when the line has nothing now; Ended: end of file, or the
// pseudo-terminal's EIO once its program has ended.
LineReadResult TakeLineRead(uint8_t com, const uint8_t*& bytes, size_t& count);
// For the event pump's poll(): a descriptor that becomes readable once a read completes, or -1
// when one waits already (it is to be taken instead of waited for).
int ArmLineReadWait(uint8_t com);
// The same for a wait of its own (the host's tools, the tests): readable at once when a read
// waits already.
int LineReadWaitFd(uint8_t com);
// Ends the reader; before its line's descriptor is closed. Reads not taken go with the line.
void StopLineReader(uint8_t com);
