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

std::array<uint8_t, LogBufferSize> LogBuffer{};  // the output buffer of LogFile
StreamHandle LogFile = 0;
bool LogOpen = false;
bool LogFailed = false;  // writing the log is what failed: nothing more is written to it
ExitStep PreviousExitStep = nullptr;
bool ExitStepRegistered = false;

// Every orderly end of the program writes out what the buffer holds, a fatal error included,
// so that no byte handed to the log is lost; only when writing the log is what failed is
// nothing more written. A failure here has no one left to report to and is passed over.
void LogExit()
{
    if (LogOpen && !LogFailed) {
        StreamClose(LogFile);
        LogOpen = false;
    }
    if (PreviousExitStep != nullptr) PreviousExitStep();
}

[[noreturn]] void LogFailure(std::string_view message)
{
    LogFailed = true;
    FatalExit(message);
}

}  // namespace

// Appends to the file when it exists, else creates it. A second call while it is open changes
// nothing. A symbolic link in the log's place is refused by both opens instead of being written
// through.
bool TryOpenLog()
{
    if (LogOpen) return true;
    if (StreamOpenAppend(LogFileName, LogBuffer.data(), LogBufferSize, LogFile) != IoOk &&
        StreamCreate(LogFileName, LogBuffer.data(), LogBufferSize, LogFile) != IoOk) {
        return false;
    }
    LogOpen = true;
    if (!ExitStepRegistered) {
        PreviousExitStep = RegisterExitStep(LogExit);
        ExitStepRegistered = true;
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
    if (!LogOpen) return;
    if (StreamWriteByte(LogFile, b) != IoOk) LogFailure(FatalLogFileWrite);
}

void LogBytes(const uint8_t* bytes, uint16_t count)
{
    if (!LogOpen) return;
    if (StreamWriteBytes(LogFile, bytes, count) != IoOk) LogFailure(FatalLogFileWrite);
}

uint16_t LogRoom()
{
    return LogOpen ? StreamRoom(LogFile) : UINT16_MAX;
}

void CloseLog()
{
    if (!LogOpen) return;
    if (StreamClose(LogFile) != IoOk) LogFailure(FatalLogFileClose);
    LogOpen = false;
}

void ReloadLogFile()
{
    LogBuffer.fill(0);
    LogFile = 0;
    LogOpen = false;
    LogFailed = false;
    PreviousExitStep = nullptr;
    ExitStepRegistered = false;
}
