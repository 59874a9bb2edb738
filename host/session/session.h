// The session on the host's side of the virtual PC: a recording of what the line carried, and a
// Lua script that types keys through the BIOS keyboard and waits for text on the PC's screen,
// with the user watching or headless. The event pump steps the script at every service of the
// machine, so that the PC runs while the script waits; the lines tell the session every byte
// they carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/command_line.h"

// ---- The session (session.cpp) ------------------------------------------------------------------

// Opens the recording and loads the script that `options` name; false with `message` naming the
// option. Call before PowerOn.
bool StartSession(const MachineOptions& options, std::string& message);
// What StartSession made ready, given up when MORDAK cannot start after it (the lines, the
// monitor): no recording file is left behind that this run created.
void AbandonSession();
// A line carried bytes: received from its far end (on their way to the UART) or sent by the UART.
void LineCarried(uint8_t com, bool received, const uint8_t* bytes, size_t count);
// Called at every service of the machine: runs the script on as far as its wait allows.
void ServiceSession(uint64_t nowMicros);
// When the session next has something to do of its own accord (a deadline, a delayed key);
// UINT64_MAX: nothing but arriving bytes can move it.
uint64_t SessionDeadlineMicros();
// The way out (after the exit chain): the recording closed, the page written, what the script
// logged while the user's terminal was the monitor printed on standard error.
void EndSession();
bool SessionHeadless();
// Starts the script at `path` in a session that runs (the host key's menu), watched; false with
// `message` when it cannot be loaded or a script still runs.
bool StartScriptNow(const std::string& path, std::string& message);

// ---- The recording (recording.cpp) --------------------------------------------------------------

// An asciicast v2 file: a header, then one event a line, written and flushed as it comes.
bool OpenRecording(const std::string& path, std::string& message);
void RecordBytes(bool received, const uint8_t* bytes, size_t count);
// Closes the file; a write that failed on the way is reported on standard error.
void CloseRecording();
// The session never began: the file is closed unwritten, and removed when this run created it.
void AbandonRecording();
