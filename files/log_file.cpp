// The log file "MORDAK.LOG": every byte received while Logging is on, appended exactly as it
// arrived. It stays open while logging is on and is written a full 1024-byte buffer at a time
// and when it is closed.
#include <array>
#include <cstdint>
#include <string_view>

#include "base/base.h"
#include "files/files.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t LogBufferSize = 1024;

// The log's state, as the program's load leaves it; ReloadLogFile puts a fresh one back.
struct LogState {
    std::array<uint8_t, LogBufferSize> Buffer{};  // the output buffer of File
    StreamHandle File = 0;
    bool Open = false;
    bool Failed = false;  // writing the log is what failed: nothing more is written to it
    ExitStep PreviousExitStep = nullptr;
    bool ExitStepRegistered = false;
};
LogState Log;

// Every orderly end of the program writes out what the buffer holds, a fatal error included,
// so that no byte handed to the log is lost; only when writing the log is what failed is
// nothing more written. A failure here has no one left to report to and is passed over.
void LogExit()
{
    if (Log.Open && !Log.Failed) {
        StreamClose(Log.File);
        Log.Open = false;
    }
    if (Log.PreviousExitStep != nullptr) Log.PreviousExitStep();
}

[[noreturn]] void LogFailure(std::string_view message)
{
    Log.Failed = true;
    FatalExit(message);
}

}  // namespace

// Appends to the file when it exists, else creates it. A second call while it is open changes
// nothing. A symbolic link in the log's place is refused by both opens instead of being written
// through.
bool TryOpenLog()
{
    if (Log.Open) return true;
    if (StreamOpenAppend(LogFileName, Log.Buffer.data(), LogBufferSize, Log.File) != IoOk &&
        StreamCreate(LogFileName, Log.Buffer.data(), LogBufferSize, Log.File) != IoOk) {
        return false;
    }
    Log.Open = true;
    if (!Log.ExitStepRegistered) {
        Log.PreviousExitStep = RegisterExitStep(LogExit);
        Log.ExitStepRegistered = true;
    }
    return true;
}

// At start-up, from a setup file that has logging on, a log that cannot be opened ends the
// program: nothing is lost yet, and the user sees why before any byte goes unlogged.
void OpenLog()
{
    if (!TryOpenLog()) FatalExit(FatalLogFileOpen);
}

// One store into the buffer; the 1024th byte writes the whole buffer to the file.
void LogChar(uint8_t b)
{
    if (!Log.Open) return;
    if (StreamWriteByte(Log.File, b) != IoOk) LogFailure(FatalLogFileWrite);
}

void LogBytes(const uint8_t* bytes, uint16_t count)
{
    if (!Log.Open) return;
    if (StreamWriteBytes(Log.File, bytes, count) != IoOk) LogFailure(FatalLogFileWrite);
}

uint16_t LogRoom()
{
    return Log.Open ? StreamRoom(Log.File) : UINT16_MAX;
}

void CloseLog()
{
    if (!Log.Open) return;
    if (StreamClose(Log.File) != IoOk) LogFailure(FatalLogFileClose);
    Log.Open = false;
}

void ReloadLogFile()
{
    Log = {};
}
