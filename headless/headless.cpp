// The headless machine: the virtual PC powered on with a scratch directory, the program on a
// thread of its own, and the scripted keyboard and host. Only one of the two threads runs at a
// time: the owner's thread resumes the program and waits until it is idle (it blocks with
// nothing due) or has ended; the program thread waits while the owner runs.
#include "headless/headless.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <semaphore>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "control/control.h"
#include "platform/pc_hardware.h"

namespace {
// HostStreams: the piece the host sends each time the line's queue runs empty.
constexpr size_t StreamPiece = 65536;
// An owner's guard against a program that never goes idle (0: none, as in the tools; the
// tests' main sets one).
std::chrono::seconds Watchdog{0};

// Thrown on the program's thread to unwind it: when the process ends, and at power-off.
struct MachineUnwind {};

enum class Goal { Idle, Time, End };

struct Run {
    HeadlessOptions Options;
    std::string Directory;
    std::thread Program;
    std::binary_semaphore ProgramTurn{0};
    std::binary_semaphore TestTurn{0};
    bool Started = false;
    bool Finished = false;  // the program thread has returned
    bool PowerOff = false;
    std::exception_ptr Failure;
    Goal Aim = Goal::Idle;
    uint64_t TargetMicros = 0;
    std::deque<uint16_t> Keys;         // keys waiting for room in the BIOS buffer
    std::deque<uint8_t> HostQueue[2];  // with flow control: what the host still has to send
    bool HostStopped[2] = {false, false};
    std::string SentBytes[2];
    std::vector<Tone> Tones;  // the speaker's tones, from its hook (with RecordTones)
    bool Sounding = false;
    std::map<uint16_t, uint64_t> ToneCounts;  // tones started, by frequency
    HeadlessMachine::ByteSource Source[2];    // HostStreams: the rest of the host's input
};

Run* Current = nullptr;

void FlushKeys(Run& run)
{
    while (!run.Keys.empty() && KeyboardPush(run.Keys.front())) run.Keys.pop_front();
}

void CollectSent(Run& run, uint8_t com)
{
    uint8_t bytes[256];
    while (size_t count = LineTakeSent(com, bytes, sizeof bytes)) {
        for (size_t i = 0; i < count; ++i) {
            if (bytes[i] == Xoff) run.HostStopped[com - 1] = true;
            if (bytes[i] == Xon) run.HostStopped[com - 1] = false;
        }
        run.SentBytes[com - 1].append(reinterpret_cast<const char*>(bytes), count);
    }
}

void Watch(const Run& run, std::string_view call)
{
    if (run.Options.OwnerCallWatch) run.Options.OwnerCallWatch(call, run.SentBytes[0]);
}

void Service()
{
    Watch(*Current, "Service");
    FlushKeys(*Current);
    if (!Current->Options.HostReadsLine) return;
    CollectSent(*Current, 1);
    CollectSent(*Current, 2);
}

// The host sends one byte at a time, each only after looking at what the terminal sent.
void NeedLineInput(uint8_t com)
{
    Run& run = *Current;
    Watch(run, "NeedLineInput");
    if (run.Options.HostReadsLine) CollectSent(run, com);
    if (HeadlessMachine::ByteSource& source = run.Source[com - 1]) {
        uint8_t piece[StreamPiece];
        const size_t count = source(piece, sizeof piece);
        if (count == 0) source = nullptr;  // the input has ended
        LineDeliver(com, piece, count);
        return;
    }
    std::deque<uint8_t>& queue = run.HostQueue[com - 1];
    if (!run.Options.HostObeysFlowControl || queue.empty() || run.HostStopped[com - 1]) return;
    uint8_t byte = queue.front();
    queue.pop_front();
    LineDeliver(com, &byte, 1);
}

void HandOffToTest(Run& run)
{
    run.TestTurn.release();
    run.ProgramTurn.acquire();
    if (run.PowerOff) throw MachineUnwind{};
}

// The program waits for an outside event: that is the idle point, unless a key can be pushed or
// RunFor's time has not been reached yet.
void Block(uint64_t untilMicros)
{
    Run& run = *Current;
    if (run.PowerOff) throw MachineUnwind{};
    Watch(run, "Block");
    if (untilMicros != UINT64_MAX) return;  // virtual time never blocks for a deadline
    size_t before = KeyboardWaiting();
    FlushKeys(run);
    if (KeyboardWaiting() != before) return;
    if (run.Aim == Goal::Time && MachineMicros() < run.TargetMicros) {
        AdvanceMachineTime(run.TargetMicros);
        return;
    }
    HandOffToTest(run);
}

void SpeakerChanged(uint16_t frequencyHz)
{
    Run& run = *Current;
    Watch(run, "SpeakerChanged");
    if (frequencyHz != 0) ++run.ToneCounts[frequencyHz];  // a change to a frequency starts a tone
    if (run.Options.RecordTones) RecordTone(run.Tones, run.Sounding, frequencyHz, MachineMicros());
}

void ProcessEnded(uint8_t)
{
    Watch(*Current, "ProcessEnded");
    throw MachineUnwind{};
}

void ProgramThread(Run* run)
{
    run->ProgramTurn.acquire();
    try {
        ProgramEntry();
    } catch (const MachineUnwind&) {
    } catch (...) {
        run->Failure = std::current_exception();
    }
    run->Finished = true;
    run->TestTurn.release();
}

// Resumes the program and waits for it to be idle or ended; rethrows what it threw.
void Resume(Run& run, Goal aim)
{
    if (!run.Started) throw std::logic_error("headless machine: the program was not started");
    if (run.Finished) return;
    run.Aim = aim;
    run.ProgramTurn.release();
    if (Watchdog.count() == 0) {
        run.TestTurn.acquire();
    } else if (!run.TestTurn.try_acquire_for(Watchdog)) {
        std::fprintf(stderr, "headless machine: the program ran for %lld s without going idle\n",
                     static_cast<long long>(Watchdog.count()));
        std::abort();
    }
    if (run.Finished) run.Program.join();
    if (run.Failure) {
        std::exception_ptr failure = run.Failure;
        run.Failure = nullptr;
        std::rethrow_exception(failure);
    }
}

std::string PathIn(const Run& run, const std::string& name)
{
    return run.Directory + "/" + name;
}

void WriteWholeFile(const std::string& path, std::string_view contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("headless machine: cannot write " + path);
}

}  // namespace

struct HeadlessMachine::State {
    Run Machine;
};

HeadlessMachine::HeadlessMachine(HeadlessOptions options) : state_(new State)
{
    Run& run = state_->Machine;
    run.Options = std::move(options);
    std::error_code noTemp;
    std::string pattern = std::filesystem::temp_directory_path(noTemp).string();
    if (noTemp) pattern = "/tmp";
    pattern += "/mordak-machine-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        delete state_;
        throw std::runtime_error("headless machine: cannot make a scratch directory");
    }
    run.Directory = pattern;
    for (const auto& [name, contents] : run.Options.Files)
        WriteWholeFile(PathIn(run, name), contents);
    for (const std::string& name : run.Options.ReadOnlyFiles)
        chmod(PathIn(run, name).c_str(), 0444);

    MachineConfig config;
    config.Adapter = run.Options.Adapter;
    config.VideoMode = run.Options.VideoMode;
    config.ScreenAttribute = run.Options.ScreenAttribute;
    config.CursorRow = run.Options.CursorRow;
    config.CursorColumn = run.Options.CursorColumn;
    config.ComPresent[0] = run.Options.Com1Present;
    config.ComPresent[1] = run.Options.Com2Present;
    config.Paced[0] = config.Paced[1] = run.Options.Paced;
    config.Directory = run.Directory;
    config.Fusion = run.Options.Fusion;
    config.DiscardStreams = run.Options.DiscardStreams;
    MachineHooks hooks;
    hooks.Block = Block;
    hooks.Service = Service;
    hooks.NeedLineInput = NeedLineInput;
    hooks.SpeakerChanged = SpeakerChanged;
    hooks.ProcessEnded = ProcessEnded;
    Current = &run;
    PowerOn(config, hooks);
    ProgramReload();  // a new machine loads the program afresh
    if (run.Options.ShadowSegment != 0) {
        EnableShadowBuffer(run.Options.ShadowSegment, run.Options.ShadowOffset);
    }
    if (run.Options.Start) {
        try {
            Start();
        } catch (...) {  // the program failed at once: clean up as the destructor would
            std::error_code ignored;
            std::filesystem::remove_all(run.Directory, ignored);
            Current = nullptr;
            delete state_;
            throw;
        }
    }
}

HeadlessMachine::~HeadlessMachine()
{
    Run& run = state_->Machine;
    if (run.Program.joinable()) {  // still running: power off, which unwinds it
        run.PowerOff = true;
        run.ProgramTurn.release();
        run.Program.join();
    }
    std::error_code ignored;
    std::filesystem::permissions(run.Directory, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(run.Directory, ignored);
    if (Current == &run) Current = nullptr;
    delete state_;
}

void HeadlessMachine::Start()
{
    Run& run = state_->Machine;
    if (run.Started) throw std::logic_error("headless machine: started twice");
    run.Started = true;
    run.Program = std::thread(ProgramThread, &run);
    Resume(run, Goal::Idle);
}

void HeadlessMachine::HostSends(std::string_view bytes, uint8_t com)
{
    Run& run = state_->Machine;
    if (run.Options.HostObeysFlowControl) {
        run.HostQueue[(com - 1) & 1].insert(run.HostQueue[(com - 1) & 1].end(), bytes.begin(),
                                            bytes.end());
    } else {
        LineDeliver(com, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

void HeadlessMachine::HostStreams(ByteSource source, uint8_t com)
{
    state_->Machine.Source[(com - 1) & 1] = std::move(source);
}

void HeadlessMachine::Press(uint16_t keyCode)
{
    state_->Machine.Keys.push_back(keyCode);
    FlushKeys(state_->Machine);
}

void HeadlessMachine::RunUntilIdle()
{
    Resume(state_->Machine, Goal::Idle);
}

void HeadlessMachine::RunFor(uint32_t milliseconds)
{
    Run& run = state_->Machine;
    run.TargetMicros = MachineMicros() + uint64_t{milliseconds} * 1000;
    Resume(run, Goal::Time);
}

void HeadlessMachine::RunUntilEnd()
{
    Run& run = state_->Machine;
    Resume(run, Goal::End);
    if (!run.Finished)
        throw std::runtime_error("headless machine: the program went idle instead of ending");
}

bool HeadlessMachine::Ended() const
{
    return ProcessHasEnded();
}
int HeadlessMachine::ExitCode() const
{
    return ProcessExitCode();
}
std::string HeadlessMachine::Console() const
{
    return ConsoleText();
}

std::string HeadlessMachine::Sent(uint8_t com)
{
    CollectSent(state_->Machine, com);
    return state_->Machine.SentBytes[(com - 1) & 1];
}

void HeadlessMachine::ForgetRecords()
{
    CollectSent(state_->Machine, 1);
    CollectSent(state_->Machine, 2);
    state_->Machine.SentBytes[0].clear();
    state_->Machine.SentBytes[1].clear();
    std::vector<Tone>& tones = state_->Machine.Tones;
    tones.erase(tones.begin(), tones.end() - (state_->Machine.Sounding ? 1 : 0));
}

uint8_t HeadlessMachine::CharAt(int screenRow, int screenColumn) const
{
    if (screenRow < 0 || screenRow > 24 || screenColumn < 0 || screenColumn >= Columns()) return 0;
    return DisplayMemory()[(screenRow * Columns() + screenColumn) * 2];
}

uint8_t HeadlessMachine::AttrAt(int screenRow, int screenColumn) const
{
    if (screenRow < 0 || screenRow > 24 || screenColumn < 0 || screenColumn >= Columns()) return 0;
    return DisplayMemory()[(screenRow * Columns() + screenColumn) * 2 + 1];
}

std::string HeadlessMachine::ScreenRowText(int screenRow) const
{
    const int columns = Columns();
    std::string text(static_cast<size_t>(columns), '\0');
    if (screenRow < 0 || screenRow > 24) return text;
    const uint8_t* row = DisplayMemory() + size_t{2} * screenRow * columns;
    for (int column = 0; column < columns; ++column)
        text[column] = static_cast<char>(row[2 * column]);
    return text;
}

int HeadlessMachine::Columns() const
{
    return InspectDisplay().Columns;
}
int HeadlessMachine::CursorScreenRow() const
{
    return InspectDisplay().CursorRow;
}
int HeadlessMachine::CursorScreenColumn() const
{
    return InspectDisplay().CursorColumn;
}
std::vector<Tone> HeadlessMachine::Tones() const
{
    return state_->Machine.Tones;
}

uint64_t HeadlessMachine::TonesAt(uint16_t frequencyHz) const
{
    const auto& counts = state_->Machine.ToneCounts;
    const auto found = counts.find(frequencyHz);
    return found == counts.end() ? 0 : found->second;
}

ProgramView HeadlessMachine::Program() const
{
    return InspectProgram();
}

std::optional<std::string> HeadlessMachine::File(const std::string& name) const
{
    std::ifstream in(PathIn(state_->Machine, name), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void HeadlessMachine::WriteFile(const std::string& name, std::string_view contents)
{
    WriteWholeFile(PathIn(state_->Machine, name), contents);
}

void HeadlessMachine::SetReadOnly(const std::string& name, bool readOnly)
{
    chmod(PathIn(state_->Machine, name).c_str(), readOnly ? 0444 : 0644);
}

const std::string& HeadlessMachine::Directory() const
{
    return state_->Machine.Directory;
}

void SetHeadlessWatchdog(std::chrono::seconds limit)
{
    Watchdog = limit;
}
