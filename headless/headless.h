// The headless machine, the third owner of the virtual PC beside host/: a scripted host on
// COM1/COM2, a scripted keyboard and no monitor, running the whole program (start-up, main loop,
// setup screens, shutdown) on a thread of its own that runs only while its owner waits for it.
// Tools, fuzz targets and tests build on it; what it shows of the program comes through the
// program's inspection door (control/read_back.h), never from the program's globals. Each machine
// powers on and loads the program afresh (ProgramReload), so one process may run one machine
// after another.
//
//   HeadlessMachine m;                // boots with the defaults below, runs until idle
//   m.HostSends("Hello\r\n");
//   m.RunUntilIdle();
//   m.ScreenRowText(1);               // "Hello" and the blanks after it
//   m.Press(KeyF10);
//   m.RunUntilEnd();
//   m.ExitCode();                     // 0
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/read_back.h"
#include "platform/machine.h"

// An owner's guard against a program that runs without ever going idle: a run that waits
// longer than `limit` for the program ends the process with a message. 0 (the default, what the
// tools keep) waits as long as the program runs; the tests' main sets 90 s.
void SetHeadlessWatchdog(std::chrono::seconds limit);

// A tone of the speaker in machine time, as the machine's SpeakerChanged hook reported it.
struct Tone {
    uint16_t FrequencyHz = 0;
    uint64_t StartMicros = 0;
    uint64_t EndMicros = 0;  // the start while it still sounds
};

// Adds a change of the speaker to a log of tones: the tone sounding, if any, ends at
// `nowMicros`, and a frequency other than 0 starts the next. The machine's own log and the tests'
// recording hook both keep theirs this way, so the two read alike.
inline void RecordTone(std::vector<Tone>& tones, bool& sounding, uint16_t frequencyHz,
                       uint64_t nowMicros)
{
    if (sounding) tones.back().EndMicros = nowMicros;
    sounding = frequencyHz != 0;
    if (sounding) tones.push_back(Tone{frequencyHz, nowMicros, nowMicros});
}

struct HeadlessOptions {
    AdapterKind Adapter = AdapterKind::Vga;
    uint8_t VideoMode = 3;
    uint8_t ScreenAttribute = 0x07;
    bool Com1Present = true;
    bool Com2Present = false;
    bool Paced = false;      // both lines
    uint8_t CursorRow = 24;  // the BIOS cursor as the prompt left it
    uint8_t CursorColumn = 0;
    // A multitasker's shadow buffer at ShadowSegment:ShadowOffset (segment 0: none).
    uint16_t ShadowSegment = 0;
    uint16_t ShadowOffset = 0;
    // The scripted host stops sending after it receives XOFF and goes on after XON.
    bool HostObeysFlowControl = false;
    // The scripted host takes what the terminal sends as it goes; false: a host that never
    // reads, so that it stays in the line's buffer until Sent or ForgetRecords takes it.
    bool HostReadsLine = true;
    // Files in the machine's scratch directory before power-on, by name. The scratch directory
    // is private to the machine, made in the system's temporary directory and removed with it.
    std::map<std::string, std::string> Files;
    std::vector<std::string> ReadOnlyFiles;  // no write permission bits
    // Start the program at construction and run it until it is first idle (or ends).
    bool Start = true;
    // MachineConfig::Fusion: off, every main-loop pass runs step by step.
    bool Fusion = true;
    // Keep every tone for Tones(); false: only count them (TonesAt), so that a run of any length
    // keeps its memory bounded.
    bool RecordTones = true;
    // MachineConfig::DiscardStreams: the log is written nowhere.
    bool DiscardStreams = false;
    // Called on the program's thread at the start of every call the machine makes to its owner
    // (Block, Service, NeedLineInput, SpeakerChanged, ProcessEnded), with the call's name and the
    // bytes the host has taken from COM1 so far: what a test looks at there is what any owner could
    // see.
    std::function<void(std::string_view call, const std::string& sentOnCom1)> OwnerCallWatch;
};

class HeadlessMachine {
public:
    explicit HeadlessMachine(HeadlessOptions options = {});
    ~HeadlessMachine();
    HeadlessMachine(const HeadlessMachine&) = delete;
    HeadlessMachine& operator=(const HeadlessMachine&) = delete;

    void Start();  // when HeadlessOptions::Start was false; runs until idle

    // ---- driving
    void HostSends(std::string_view bytes, uint8_t com = 1);
    // The host sends what `source` gives, one piece of at most max bytes each time the line's
    // queue runs empty, until it gives 0: a long input never lies in memory whole. Flow control
    // is not obeyed.
    using ByteSource = std::function<size_t(uint8_t* to, size_t max)>;
    void HostStreams(ByteSource source, uint8_t com = 1);
    void Press(uint16_t keyCode);
    // Runs until the program waits for a key or releases its time slice with nothing due,
    // the scripted host has nothing left to send, or the program ended. Machine time moves only
    // in the program's own waits. Rethrows what the program's thread threw, other than the end
    // of the process.
    void RunUntilIdle();
    // As RunUntilIdle, and machine time at least `milliseconds` on: an idle program's clock is
    // moved to that time, delivering what falls due on the way.
    void RunFor(uint32_t milliseconds);
    void RunUntilEnd();  // runs until the process ends (fails the test if idle)

    // ---- reading back
    bool Ended() const;
    int ExitCode() const;
    std::string Console() const;        // the console text (the fatal message)
    std::string Sent(uint8_t com = 1);  // every byte the terminal sent so far on that line
    // Forgets what Sent and Tones hold so far (a tone still sounding stays), so that a long run
    // keeps its memory bounded (the fuzz targets run one program for millions of inputs).
    void ForgetRecords();
    uint8_t CharAt(int screenRow, int screenColumn) const;  // 0-based screen cells
    uint8_t AttrAt(int screenRow, int screenColumn) const;
    std::string ScreenRowText(int screenRow) const;  // raw code page 437 bytes of the row
    int Columns() const;
    // BIOS cursor, 0-based; row 25 when parked below the screen.
    int CursorScreenRow() const;
    int CursorScreenColumn() const;
    std::vector<Tone> Tones() const;
    uint64_t TonesAt(uint16_t frequencyHz) const;  // how many tones of that frequency started
    // What the program shows of itself: the terminal cursor, the scrolling region, the ring.
    ProgramView Program() const;
    std::optional<std::string> File(const std::string& name) const;  // nullopt when missing
    void WriteFile(const std::string& name, std::string_view contents);
    void SetReadOnly(const std::string& name, bool readOnly = true);
    const std::string& Directory() const;

private:
    struct State;
    State* state_;
};
