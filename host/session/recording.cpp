// The recording of a session as an asciicast v2 file: a header line with the PC screen's size,
// then every piece of bytes the line received as an output event ("o") and every piece the UART
// sent as an input event ("i"), each with its time in seconds since the recording began. Each
// line is written as its piece comes, so a crash loses at most the piece on its way.
//
// The file is made ready when the session begins, but emptied only when the recording's first
// line is written: a session that fails to start (a line that cannot be opened, a terminal the
// monitor refuses) leaves a file that was there as it was and removes one it created.
//
// An event's text holds the line's bytes as they are: a byte is the character of the same number
// (80h-FFh as U+0080-U+00FF), controls, quote and backslash escaped, so that mordak-replay gets
// every byte back.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "host/event_pump.h"
#include "host/session/session.h"
#include "platform/machine.h"

namespace {

int RecordingFd = -1;
std::string RecordingPath;
bool Created = false;  // the file was not there before
uint64_t StartMicros = 0;
bool HeaderWritten = false;
int WriteError = 0;  // the first failed write; the recording stops there

void WriteAll(const std::string& text)
{
    if (RecordingFd < 0 || WriteError != 0) return;
    size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = write(RecordingFd, text.data() + at, text.size() - at);
        if (n > 0) {
            at += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            WriteError = n < 0 ? errno : EIO;
            return;
        }
    }
}

// The header waits for the first event, so that it gives the screen's width as the program set
// it up.
void WriteHeader()
{
    if (HeaderWritten) return;
    HeaderWritten = true;
    // What the file held before goes now (a pipe or a device has nothing to empty).
    if (RecordingFd >= 0 && ftruncate(RecordingFd, 0) != 0 && errno != EINVAL) WriteError = errno;
    const int columns = InspectDisplay().Columns;
    WriteAll("{\"version\": 2, \"width\": " + std::to_string(columns) +
             ", \"height\": 25, \"timestamp\": " + std::to_string(std::time(nullptr)) +
             ", \"env\": {\"TERM\": \"vt100\"}}\n");
}

void AppendEscaped(std::string& out, const uint8_t* bytes, size_t count)
{
    static constexpr char Digits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b < 0x20 || b == 0x7F) {
            out += "\\u00";
            out += Digits[b >> 4];
            out += Digits[b & 0x0F];
        } else if (b < 0x80) {
            out += static_cast<char>(b);
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
}

}  // namespace

bool OpenRecording(const std::string& path, std::string& message)
{
    constexpr int Flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
    RecordingFd = open(path.c_str(), Flags | O_CREAT | O_EXCL, 0644);
    Created = RecordingFd >= 0;
    if (RecordingFd < 0 && errno == EEXIST) RecordingFd = open(path.c_str(), Flags | O_CREAT, 0644);
    if (RecordingFd < 0) {
        message = "--record " + path + ": " + std::strerror(errno);
        return false;
    }
    RecordingPath = path;
    StartMicros = HostMicros();
    return true;
}

void RecordBytes(bool received, const uint8_t* bytes, size_t count)
{
    if (RecordingFd < 0 || count == 0) return;
    WriteHeader();
    char time[32];
    std::snprintf(time, sizeof time, "[%.6f, \"%s\", \"",
                  static_cast<double>(HostMicros() - StartMicros) / 1e6, received ? "o" : "i");
    std::string line = time;
    AppendEscaped(line, bytes, count);
    line += "\"]\n";
    WriteAll(line);
}

void AbandonRecording()
{
    if (RecordingFd < 0) return;
    struct stat opened {};
    struct stat named {};
    // Only the file this run created, still under its name and still empty.
    const bool ours = Created && !HeaderWritten && fstat(RecordingFd, &opened) == 0 &&
                      lstat(RecordingPath.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
                      opened.st_ino == named.st_ino && opened.st_size == 0;
    if (ours) unlink(RecordingPath.c_str());
    close(RecordingFd);
    RecordingFd = -1;
}

void CloseRecording()
{
    if (RecordingFd < 0) return;
    WriteHeader();
    if (close(RecordingFd) != 0 && WriteError == 0) WriteError = errno;
    RecordingFd = -1;
    if (WriteError != 0) {
        std::fprintf(stderr, "mordak: --record %s: %s; the recording ends there\n",
                     RecordingPath.c_str(), std::strerror(WriteError));
    }
}
