// The capture mordak-replay reads: a raw log of the bytes received, or an asciicast v2
// recording (mordak --record), which is told apart by its first line, a header object with
// "version". A recording gives the bytes of its output events, each character the byte of the
// same number (above FFh its UTF-8 bytes), up to a chosen moment; a recording cut off mid-line
// (a killed session) gives everything up to its last whole event.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class CaptureReader {
public:
    // Looks at the start of `file`; false with `message` for a recording that cannot be read.
    bool Open(std::FILE* file, std::string& message);
    bool Recording() const { return recording_; }
    // Only the output events of a recording at `seconds` or before.
    void StopAfter(double seconds) { stopAfter_ = seconds; }
    // The next bytes, at most `max`; 0 at the end or after a failure.
    size_t Read(uint8_t* to, size_t max);
    // Why reading stopped early: an errno, or a message about the recording; both empty at the
    // end.
    int ReadError() const { return readError_; }
    const std::string& Problem() const { return problem_; }

private:
    bool NextEvent();
    std::FILE* file_ = nullptr;
    bool recording_ = false;
    double stopAfter_ = -1;  // below 0: every event
    bool ended_ = false;
    std::string pending_;  // bytes read or decoded but not yet given
    size_t given_ = 0;
    long line_ = 1;
    int readError_ = 0;
    std::string problem_;
};
