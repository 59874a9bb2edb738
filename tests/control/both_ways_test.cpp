// Fused main-loop passes change nothing anyone outside the machine can see. Every input runs
// twice, fused and step by step, each in a process of its own (the program's state belongs to
// the process), and at every call the machine makes to its owner the two runs must agree on all
// machine and program state: video memory, BIOS data, UART and PIC registers, the receive ring
// and its counters, the interpreter's and the screen's state, the log file, the bytes sent and
// the tones. The inputs: the benchmark workloads' shapes, random streams of everything, logging
// switched on and off by keys mid-stream, a log write that fails, and a paced line that crosses
// the XOFF threshold.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "control/control.h"
#include "emulation/emulation.h"
#include "files/files.h"
#include "headless/setup_image.h"
#include "keyboard/keyboard.h"
#include "platform/machine.h"
#include "platform/machine_testing.h"
#include "screen/screen.h"
#include "screen/screen_internal.h"
#include "serial/serial_state.h"
#include "tests/control/host_streams.h"
#include "tests/support/screen_picture.h"

namespace {

// ---- What the owner can see, as one line of digests per owner call ---------------------------

class Digest {
public:
    Digest& Bytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) hash_ = (hash_ ^ p[i]) * 0x100000001B3ull;
        return *this;
    }
    template <typename T>
    Digest& Value(const T& value)
    {
        static_assert(std::is_integral_v<T> || std::is_enum_v<T> || std::is_pointer_v<T>);
        return Bytes(&value, sizeof value);
    }
    uint64_t Hash() const { return hash_; }

private:
    uint64_t hash_ = 0xCBF29CE484222325ull;
};

uint64_t SegmentHash(uint16_t segment)
{
    size_t size = 0;
    const uint8_t* memory = SegmentMemory(segment, size);
    return Digest().Bytes(memory, size).Hash();
}

uint64_t UartHash(uint8_t com)
{
    const UartRegisters r = InspectUart(com);
    return Digest()
        .Value(r.Present)
        .Value(r.Divisor)
        .Value(r.InterruptEnable)
        .Value(r.LineControl)
        .Value(r.ModemControl)
        .Value(r.LineStatus)
        .Value(r.ReceiverBuffer)
        .Value(r.Overruns)
        .Value(LineQueued(com))
        .Value(LineSentWaiting(com))
        .Hash();
}

uint64_t PicHash()
{
    const PicRegisters r = InspectPic();
    return Digest()
        .Value(r.Mask)
        .Value(r.Request)
        .Value(r.InService)
        .Value(InterruptFlag())
        .Value(InterruptsDeliveredCount())
        .Hash();
}

uint64_t RingHash()
{
    return Digest()
        .Bytes(Serial.ReceiveRing.data(), Serial.ReceiveRing.size())
        .Value(Serial.RingHead)
        .Value(Serial.RingTail)
        .Value(Serial.RingCount)
        .Value(Serial.DroppedBytes)
        .Value(Serial.XoffSent)
        .Value(Serial.PortOpen)
        .Value(Serial.InReceiveInterrupt)
        .Hash();
}

// The interpreter, the screen's state and the settings (as the setup file would hold them).
uint64_t ProgramHash()
{
    const std::string settings = SetupFileImage(SetupRecord);
    const DisplayState d = InspectDisplay();
    return Digest()
        .Bytes(settings.data(), settings.size())
        .Value(Interpreter.CharHandler)
        .Value(Interpreter.PreviousByte)
        .Value(Screen.CursorColumn)
        .Value(Screen.CursorRow)
        .Value(Screen.RegionTop)
        .Value(Screen.RegionBottom)
        .Value(Screen.CurrentAttribute)
        .Value(Screen.NormalAttribute)
        .Value(Screen.CharsetG0)
        .Value(Screen.CharsetG1)
        .Value(Screen.InvokedCharset)
        .Value(Screen.SavedCursor.Column)
        .Value(Screen.SavedCursor.Row)
        .Value(Screen.SavedCursor.Invoked)
        .Value(Screen.SavedCursor.G0)
        .Value(Screen.SavedCursor.G1)
        .Value(Screen.SavedCursor.OriginMode)
        .Value(Screen.ShownReversed)
        .Value(Screen.Columns)
        .Value(d.Mode)
        .Value(d.Columns)
        .Value(d.CursorRow)
        .Value(d.CursorColumn)
        .Value(d.PictureOn)
        .Value(KeyboardWaiting())
        .Value(MachineMicros())
        .Hash();
}

uint64_t TonesHash(const std::vector<Tone>& tones)
{
    Digest d;
    for (const Tone& t : tones) d.Value(t.FrequencyHz).Value(t.StartMicros).Value(t.EndMicros);
    return d.Hash();
}

uint64_t TextHash(const std::string& text)
{
    return Digest().Bytes(text.data(), text.size()).Hash();
}

// The log file as it stands on disk, read on from where the last look ended.
class LogWatch {
public:
    explicit LogWatch(std::string path) : path_(std::move(path)) {}
    std::string Look()
    {
        std::ifstream in(path_, std::ios::binary | std::ios::ate);
        if (!in) return "none";
        const auto size = static_cast<size_t>(in.tellg());
        if (size < seen_) {  // shorter than before: hashed afresh
            seen_ = 0;
            digest_ = Digest();
        }
        std::string added(size - seen_, '\0');
        in.seekg(static_cast<std::streamoff>(seen_));
        in.read(added.data(), static_cast<std::streamsize>(added.size()));
        digest_.Bytes(added.data(), static_cast<size_t>(in.gcount()));
        seen_ += static_cast<size_t>(in.gcount());
        return std::to_string(seen_) + ":" + std::to_string(digest_.Hash());
    }

private:
    std::string path_;
    size_t seen_ = 0;
    Digest digest_;
};

std::string Record(std::string_view call, const std::string& sent, const std::vector<Tone>& tones,
                   LogWatch& log)
{
    std::ostringstream line;
    line << std::hex << call << " video=" << (SegmentHash(0xB800) ^ SegmentHash(0xB000) * 3)
         << " bios=" << SegmentHash(0x0040) << " com1=" << UartHash(1) << " com2=" << UartHash(2)
         << " pic=" << PicHash() << " ring=" << RingHash() << " program=" << ProgramHash()
         << " tones=" << TonesHash(tones) << " sent=" << TextHash(sent) << " log=" << log.Look()
         << " console=" << TextHash(ConsoleText()) << " ended="
         << ProcessHasEnded()
         // The owner never finds the screen held, but where the process has ended: its end
         // set the video mode, which leaves nothing of what was held.
         << " held=" << (Screen.Held && !ProcessHasEnded());
    return line.str();
}

// ---- One run in a process of its own -----------------------------------------------------------

struct Input {
    const char* Name;
    std::function<HeadlessOptions()> Options;
    std::function<void(Headless&)> Drive;  // the program has started and is idle
};

void PrintTo(const Input& input, std::ostream* out)
{
    *out << input.Name;
}

struct Trace {
    std::vector<std::string> Calls;  // one record per owner call, then the end
    uint64_t PassesFused = 0;
    std::string Failure;
};

// The host streams `bytes` in pieces of 1 to 12000 bytes, so that the line runs empty at
// varying points; `atPiece` runs before each piece is handed over (keys, for instance).
void StreamInPieces(Headless& m, std::string bytes, uint32_t seed,
                    std::function<void(size_t piece)> atPiece = nullptr)
{
    auto rest = std::make_shared<std::string>(std::move(bytes));
    auto random = std::make_shared<std::mt19937>(seed);
    auto piece = std::make_shared<size_t>(0);
    m.HostStreams([=](uint8_t* to, size_t max) {
        if (atPiece) atPiece((*piece)++);
        const size_t wanted = (*random)() % 8 == 0 ? 1 + (*random)() % 3 : 1 + (*random)() % 12000;
        const size_t count = std::min({wanted, max, rest->size()});
        std::copy_n(rest->data(), count, to);
        rest->erase(0, count);
        return count;
    });
    m.RunUntilIdle();
}

void RunOnce(const Input& input, bool fused, const std::string& tracePath)
{
    std::ofstream out(tracePath);
    try {
        HeadlessOptions options = input.Options();
        options.Fusion = fused;
        options.Start = false;
        LogWatch log(std::string{});
        const Headless* machine = nullptr;  // the program runs only once it is set
        options.OwnerCallWatch = [&](std::string_view call, const std::string& sent) {
            out << Record(call, sent, machine->Tones(), log) << '\n';
        };
        Headless m(options);
        machine = &m;
        log = LogWatch(m.Directory() + "/" + LogFileName);
        m.Start();
        input.Drive(m);
        if (!m.Ended()) {
            m.Press(KeyF10);
            m.RunUntilEnd();
        }
        out << Record("end", m.Sent(), m.Tones(), log) << " exit=" << m.ExitCode() << '\n';
        out << "fused " << FusedPassCount() << '\n';
    } catch (const std::exception& e) {
        out << "failure " << e.what() << '\n';
    }
}

Trace TraceOf(const Input& input, bool fused, const std::string& directory)
{
    const std::string path = directory + (fused ? "/fused" : "/stepwise");
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        RunOnce(input, fused, path);
        std::fflush(nullptr);
        _exit(0);
    }
    Trace trace;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        trace.Failure = "the run did not finish";
        return trace;
    }
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("fused ")) {
            trace.PassesFused = std::stoull(line.substr(6));
        } else if (line.starts_with("failure ")) {
            trace.Failure = line;
        } else {
            trace.Calls.push_back(line);
        }
    }
    return trace;
}

void ExpectSameAtEveryOwnerCall(const Input& input)
{
    char pattern[] = "/tmp/mordak-fused-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string directory = pattern;
    const Trace fused = TraceOf(input, true, directory);
    const Trace stepwise = TraceOf(input, false, directory);
    std::remove((directory + "/fused").c_str());
    std::remove((directory + "/stepwise").c_str());
    rmdir(directory.c_str());

    ASSERT_EQ(fused.Failure, "");
    ASSERT_EQ(stepwise.Failure, "");
    EXPECT_EQ(stepwise.PassesFused, 0u);
    // A paced line never fuses; an unpaced one must, or the comparison shows nothing.
    if (input.Options().Paced) {
        EXPECT_EQ(fused.PassesFused, 0u);
    } else {
        EXPECT_GT(fused.PassesFused, 0u);
    }
    ASSERT_GE(stepwise.Calls.size(), 2u) << "the run made no owner call";
    for (size_t i = 0; i < std::max(fused.Calls.size(), stepwise.Calls.size()); ++i) {
        const std::string none = "(no call)";
        const std::string& f = i < fused.Calls.size() ? fused.Calls[i] : none;
        const std::string& s = i < stepwise.Calls.size() ? stepwise.Calls[i] : none;
        ASSERT_EQ(f, s) << "owner call " << i << " of " << stepwise.Calls.size()
                        << ": fused (left) and step by step (right) differ";
    }
}

// ---- The inputs --------------------------------------------------------------------------------

HeadlessOptions Defaults()
{
    return {};
}

HeadlessOptions Monochrome()
{
    HeadlessOptions options;
    options.Adapter = AdapterKind::Mda;
    options.VideoMode = 7;
    return options;
}

HeadlessOptions Logging()
{
    SetupRecordFields r;
    r.Logging = 1;
    return WithSetupFile(r);
}

std::function<void(Headless&)> Streams(const streams::Weights& shape, size_t bytes, uint32_t seed)
{
    return [&shape, bytes, seed](Headless& m) {
        StreamInPieces(m, streams::Writer(seed).Stream(shape, bytes), seed);
    };
}

// The bytes at once, in one piece.
std::function<void(Headless&)> Sends(std::string bytes)
{
    return [bytes](Headless& m) {
        m.HostSends(bytes);
        m.RunUntilIdle();
    };
}

constexpr size_t KiB = 1024;

const Input Inputs[] = {
    {"plain", Defaults, Streams(streams::Plain, 256 * KiB, 1)},
    {"dense", Defaults, Streams(streams::Dense, 256 * KiB, 2)},
    {"renditions", Defaults, Streams(streams::Renditions, 256 * KiB, 3)},
    {"cursor", Defaults, Streams(streams::Cursor, 256 * KiB, 4)},
    {"scroll_region", Defaults, Streams(streams::ScrollRegion, 256 * KiB, 5)},
    {"graphics", Defaults, Streams(streams::Graphics, 256 * KiB, 6)},
    {"everything_streamed", Defaults, Streams(streams::Everything, 1024 * KiB, 7)},
    {"everything_at_once", Defaults,
     [](Headless& m) {
         m.HostSends(streams::Writer(8).Stream(streams::Everything, 512 * KiB));
         m.RunUntilIdle();
     }},
    {"everything_logged", Logging, Streams(streams::Everything, 512 * KiB, 9)},
    {"sequences", Defaults, Streams(streams::Sequences, 512 * KiB, 13)},
    {"sequences_logged", Logging, Streams(streams::Sequences, 256 * KiB, 14)},
    {"sequences_monochrome", Monochrome, Streams(streams::Sequences, 256 * KiB, 15)},
    // Seven data bits: the program reads only the word's bits from RBR, whatever the host sends.
    {"seven_data_bits",
     [] {
         SetupRecordFields r;
         r.DataBits = 7;
         return WithSetupFile(r);
     },
     Streams(streams::Everything, 256 * KiB, 16)},
    // Shown again with the wrap pending, the cursor stays parked below the screen; the run ends
    // there (the NUL after it is the queue's last byte, which takes an ordinary pass).
    {"shown_again_at_the_margin", Defaults,
     [](Headless& m) {
         m.HostSends(std::string("\x1b[1;80Hx\x1b[?25l\x1b[?25h\0", 21));
         m.RunUntilIdle();
     }},
    // A placement asked for while the cursor is hidden is never carried out: shown again with the
    // wrap pending (or outside the region in origin mode) the cursor stays parked. The last byte
    // of each is the queue's last, which takes an ordinary pass.
    {"hidden_placement_at_the_margin", Defaults, Sends("\x1b[?25l\x1b[;80HU\x1b[?25h\x1b")},
    {"hidden_placement_after_text", Defaults, Sends("\x1b[?25l\x1b[1;76Hhello\x1b[?25h\x1b[m")},
    {"hidden_placement_in_origin_mode", Defaults,
     Sends("\x1b[9r\x1b[?6h\x1b[?25lx\x1b[?25h\x1b[m")},
    // Keys come in while the host streams: typed characters (sent back), and the File screen
    // switching the log on and later off again.
    {"keys_and_logging_midstream", Defaults,
     [](Headless& m) {
         StreamInPieces(m, streams::Writer(10).Stream(streams::Everything, 512 * KiB), 10,
                        [](size_t piece) {
                            if (piece % 7 == 3) {
                                for (uint16_t key : {uint16_t{0x1E61}, uint16_t{0x3062}})
                                    KeyboardPush(key);
                            }
                            if (piece == 5 || piece == 40) {
                                for (uint16_t key : {KeyF9, KeyF2, KeyEsc}) KeyboardPush(key);
                            }
                        });
     }},
    // The fifth full log buffer fails to be written: a fatal exit in the middle of the stream.
    {"log_write_fails", Logging,
     [](Headless& m) {
         FailFileOperation(FileOperation::StreamWrite, 5);
         StreamInPieces(m, streams::Writer(11).Stream(streams::Plain, 64 * KiB), 11);
     }},
    // A paced line at 38400 bit/s from a host that obeys XON/XOFF, with a setup screen open
    // while the ring passes 768 bytes.
    {"paced_across_xoff",
     [] {
         SetupRecordFields r;
         r.BaudRate = 38400;
         HeadlessOptions options = WithSetupFile(r);
         options.Paced = true;
         options.HostObeysFlowControl = true;
         return options;
     },
     [](Headless& m) {
         m.HostSends(streams::Writer(12).Stream(streams::Renditions, 10 * KiB));
         m.Press(KeyF7);
         m.RunFor(2000);
         m.Press(KeyEsc);
         m.RunUntilIdle();
     }},
};

class BothWays : public ::testing::TestWithParam<Input> {};

TEST_P(BothWays, LeaveEverythingAsStepByStepPassesDoAtEveryOwnerCall)
{
    ExpectSameAtEveryOwnerCall(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Inputs, BothWays, ::testing::ValuesIn(Inputs),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
