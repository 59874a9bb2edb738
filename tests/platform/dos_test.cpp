// The DOS services: files and append streams (results, the read-only rule, short transfers and
// every injected fault), the heap, the exit chain and the speaker.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/powered_machine.h"

namespace {
class Dos : public PoweredMachine {
protected:
    FileHandle Open(const char* name)
    {
        FileHandle handle = -1;
        EXPECT_EQ(FileOpenExisting(name, handle), IoOk);
        return handle;
    }
};

TEST_F(Dos, OpenExistingFailsForAMissingOrReadOnlyFile)
{
    WriteFile("RW", "x");
    WriteFile("RO", "x", true);  // fails as well when the tests run as root
    std::filesystem::create_directory(Path("DIR"));
    FileHandle handle = -1;
    EXPECT_EQ(FileOpenExisting("MISSING", handle), IoFileNotFound);
    EXPECT_EQ(FileOpenExisting("RO", handle), IoAccessDenied);
    EXPECT_EQ(FileOpenExisting("DIR", handle), IoAccessDenied);
    EXPECT_EQ(FileOpenExisting("RW", handle), IoOk);
    EXPECT_EQ(FileClose(handle), IoOk);
}

TEST_F(Dos, CreateMakesOrTruncatesButNotAReadOnlyFile)
{
    WriteFile("OLD", "old contents");
    WriteFile("RO", "kept", true);
    FileHandle handle = -1;
    EXPECT_EQ(FileCreate("OLD", handle), IoOk);
    EXPECT_EQ(FileClose(handle), IoOk);
    EXPECT_EQ(ReadFile("OLD"), "");
    EXPECT_EQ(FileCreate("NEW", handle), IoOk);
    EXPECT_EQ(FileClose(handle), IoOk);
    EXPECT_TRUE(Exists("NEW"));
    EXPECT_EQ(FileCreate("RO", handle), IoAccessDenied);
    EXPECT_EQ(ReadFile("RO"), "kept");
}

TEST_F(Dos, TransfersReportTheCountMovedAndEndOfFileIsNoError)
{
    FileHandle handle = -1;
    ASSERT_EQ(FileCreate("F", handle), IoOk);
    uint16_t moved = 0;
    EXPECT_EQ(FileWrite(handle, "hello", 5, moved), IoOk);
    EXPECT_EQ(moved, 5);
    EXPECT_EQ(FileClose(handle), IoOk);
    handle = Open("F");
    char buffer[10] = {};
    EXPECT_EQ(FileRead(handle, buffer, sizeof buffer, moved), IoOk);
    EXPECT_EQ(moved, 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(FileRead(handle, buffer, sizeof buffer, moved), IoOk);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(FileClose(handle), IoOk);
}

TEST_F(Dos, ABadHandleIsReportedAndTheTableHasFifteenSlots)
{
    uint16_t moved = 9;
    char byte = 0;
    EXPECT_EQ(FileRead(42, &byte, 1, moved), IoInvalidHandle);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(FileWrite(-1, &byte, 1, moved), IoInvalidHandle);
    EXPECT_EQ(FileClose(5), IoInvalidHandle);
    WriteFile("F", "");
    std::vector<FileHandle> handles;
    for (int i = 0; i < 15; ++i) handles.push_back(Open("F"));
    FileHandle handle = -1;
    EXPECT_EQ(FileOpenExisting("F", handle), IoTooManyOpenFiles);
    for (FileHandle h : handles) EXPECT_EQ(FileClose(h), IoOk);
    EXPECT_EQ(FileClose(handles[0]), IoInvalidHandle);
}

TEST_F(Dos, RenameReplacesTheTargetAndDeleteSparesReadOnlyFiles)
{
    WriteFile("A", "new");
    WriteFile("B", "old");
    EXPECT_EQ(FileRename("A", "B"), IoOk);
    EXPECT_FALSE(Exists("A"));
    EXPECT_EQ(ReadFile("B"), "new");
    EXPECT_EQ(FileRename("A", "C"), IoFileNotFound);
    WriteFile("RO", "x", true);
    EXPECT_EQ(FileDelete("RO"), IoAccessDenied);
    EXPECT_EQ(FileDelete("MISSING"), IoFileNotFound);
    EXPECT_EQ(FileDelete("B"), IoOk);
    EXPECT_FALSE(Exists("B"));
}

TEST_F(Dos, AStreamWritesItsBufferWhenFullAndAtFlushAndClose)
{
    uint8_t buffer[4];
    StreamHandle stream = -1;
    ASSERT_EQ(StreamCreate("LOG", buffer, sizeof buffer, stream), IoOk);
    for (char c : std::string("abcdefghij")) EXPECT_EQ(StreamWriteByte(stream, c), IoOk);
    WriteOutFiles();
    EXPECT_EQ(ReadFile("LOG"), "abcdefgh");
    EXPECT_EQ(StreamFlush(stream), IoOk);
    EXPECT_EQ(ReadFile("LOG"), "abcdefghij");
    EXPECT_EQ(StreamWriteByte(stream, 'k'), IoOk);
    EXPECT_EQ(StreamClose(stream), IoOk);
    EXPECT_EQ(ReadFile("LOG"), "abcdefghijk");
    EXPECT_EQ(StreamClose(stream), IoInvalidHandle);

    ASSERT_EQ(StreamOpenAppend("LOG", buffer, sizeof buffer, stream), IoOk);
    EXPECT_EQ(StreamWriteByte(stream, 'l'), IoOk);
    EXPECT_EQ(StreamClose(stream), IoOk);
    EXPECT_EQ(ReadFile("LOG"), "abcdefghijkl");
    EXPECT_EQ(StreamOpenAppend("MISSING", buffer, sizeof buffer, stream), IoFileNotFound);
    WriteFile("RO", "x", true);
    EXPECT_EQ(StreamOpenAppend("RO", buffer, sizeof buffer, stream), IoAccessDenied);
    EXPECT_EQ(StreamCreate("RO", buffer, sizeof buffer, stream), IoAccessDenied);
}

// Several bytes at once are written out where the same bytes one by one would be; the room says
// how many more the buffer takes without a write.
TEST_F(Dos, AStreamTakesSeveralBytesAsItTakesThemOneByOne)
{
    uint8_t buffer[4];
    StreamHandle stream = -1;
    ASSERT_EQ(StreamCreate("LOG", buffer, sizeof buffer, stream), IoOk);
    EXPECT_EQ(StreamRoom(stream), 3u);
    const std::string bytes = "abcdefghij";
    EXPECT_EQ(StreamWriteBytes(stream, reinterpret_cast<const uint8_t*>(bytes.data()), 2), IoOk);
    EXPECT_EQ(StreamRoom(stream), 1u);
    EXPECT_EQ(ReadFile("LOG"), "");
    EXPECT_EQ(StreamWriteBytes(stream, reinterpret_cast<const uint8_t*>(bytes.data()) + 2, 7),
              IoOk);
    WriteOutFiles();
    EXPECT_EQ(ReadFile("LOG"), "abcdefgh");
    EXPECT_EQ(StreamRoom(stream), 2u);
    EXPECT_EQ(StreamClose(stream), IoOk);
    EXPECT_EQ(ReadFile("LOG"), "abcdefghi");
    EXPECT_EQ(StreamRoom(stream), 0u) << "a closed stream";

    ASSERT_EQ(StreamOpenAppend("LOG", buffer, sizeof buffer, stream), IoOk);
    FailFileOperation(FileOperation::StreamWrite, 1);
    EXPECT_EQ(StreamWriteBytes(stream, reinterpret_cast<const uint8_t*>("klmnop"), 6),
              IoDiskWriteError);
    EXPECT_EQ(StreamRoom(stream), 3u) << "the failed write emptied the buffer; no byte after it";
    EXPECT_EQ(StreamClose(stream), IoOk);
    EXPECT_EQ(ReadFile("LOG"), "abcdefghi");
}

// Runs of every length from none to past the short ones' copy, each of bytes of its own, land
// whole and in order, in a buffer that takes them all and in one that they keep filling.
TEST_F(Dos, AStreamKeepsRunsOfEveryLengthWhole)
{
    for (const uint16_t size : {uint16_t{1024}, uint16_t{29}}) {
        std::vector<uint8_t> buffer(size);
        StreamHandle stream = -1;
        ASSERT_EQ(StreamCreate("LOG", buffer.data(), size, stream), IoOk);
        std::string sent;
        for (uint16_t length = 0; length <= 40; ++length) {
            std::string run;
            for (uint16_t i = 0; i < length; ++i)
                run += static_cast<char>('!' + (length * 7 + i) % 90);
            EXPECT_EQ(
                StreamWriteBytes(stream, reinterpret_cast<const uint8_t*>(run.data()), length),
                IoOk);
            sent += run;
        }
        EXPECT_EQ(StreamClose(stream), IoOk);
        EXPECT_EQ(ReadFile("LOG"), sent) << "buffer of " << size;
    }
}

// What a stream writes waits behind it until the machine goes idle, the oldest byte has waited
// 100 ms, 64 KiB wait, or the stream is flushed or closed.
TEST_F(Dos, AStreamsWritesWaitBehindItUntilIdleTimeOrSize)
{
    uint8_t buffer[1024];
    StreamHandle stream = -1;
    ASSERT_EQ(StreamCreate("LOG", buffer, sizeof buffer, stream), IoOk);
    const std::string kib(sizeof buffer, 'k');
    const auto* bytes = reinterpret_cast<const uint8_t*>(kib.data());
    EXPECT_EQ(StreamWriteBytes(stream, bytes, sizeof buffer), IoOk);
    EXPECT_EQ(ReadFile("LOG"), "") << "a full buffer waits behind the file";
    WriteOutFiles();
    EXPECT_EQ(ReadFile("LOG").size(), 1024u);
    EXPECT_EQ(StreamWriteBytes(stream, bytes, sizeof buffer), IoOk);
    AdvanceMachineTime(MachineMicros() + 99'999);
    EXPECT_EQ(StreamWriteBytes(stream, bytes, sizeof buffer), IoOk);
    EXPECT_EQ(ReadFile("LOG").size(), 1024u);
    AdvanceMachineTime(MachineMicros() + 1);
    EXPECT_EQ(StreamWriteBytes(stream, bytes, sizeof buffer), IoOk);
    EXPECT_EQ(ReadFile("LOG").size(), 4u * 1024) << "the first of them waited 100 ms";
    for (int i = 0; i < 63; ++i) EXPECT_EQ(StreamWriteBytes(stream, bytes, sizeof buffer), IoOk);
    EXPECT_EQ(ReadFile("LOG").size(), 4u * 1024) << "63 KiB wait";
    EXPECT_EQ(StreamWriteBytes(stream, bytes, sizeof buffer), IoOk);
    EXPECT_EQ(ReadFile("LOG").size(), 68u * 1024) << "64 KiB are written out";
    EXPECT_EQ(StreamWriteBytes(stream, bytes, 10), IoOk);
    EXPECT_EQ(StreamClose(stream), IoOk);
    EXPECT_EQ(ReadFile("LOG").size(), 68u * 1024 + 10);
}

// A write-out that fails (here past a file-size limit of 6 bytes) is reported by the stream's
// next DOS write, and again by its close; what reached the file before it stays.
TEST_F(Dos, AFailedWriteOutIsReportedByTheStreamsNextWrite)
{
    const auto writePastTheLimit = [this] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 6;
        setrlimit(RLIMIT_FSIZE, &limit);
        uint8_t buffer[4];
        StreamHandle stream = -1;
        bool right = StreamCreate("LOG", buffer, sizeof buffer, stream) == IoOk;
        for (char c : std::string("abcdefgh")) right &= StreamWriteByte(stream, c) == IoOk;
        WriteOutFiles();
        right &= ReadFile("LOG") == "abcdef";
        for (char c : std::string("ijk")) right &= StreamWriteByte(stream, c) == IoOk;
        right &= StreamWriteByte(stream, 'l') == IoDiskWriteError;
        right &= StreamClose(stream) == IoDiskWriteError;
        std::_Exit(right ? 0 : 1);
    };
    EXPECT_EXIT(writePastTheLimit(), testing::ExitedWithCode(0), "");
}

uint8_t StreamBuffer[4];
constexpr int16_t Injected = 99;

struct FaultCase {
    const char* Name;
    FileOperation Operation;
    uint32_t Nth;
    uint16_t Moved;
    void (*Run)();          // the calls, the armed one among them, with their results checked
    const char* FileAfter;  // what "F" (which held "contents") holds afterwards
};

const FaultCase FaultCases[] = {
    {"open: the second call fails", FileOperation::OpenExisting, 2, 0,
     [] {
         FileHandle h = -1;
         EXPECT_EQ(FileOpenExisting("F", h), IoOk);
         EXPECT_EQ(FileClose(h), IoOk);
         EXPECT_EQ(FileOpenExisting("F", h), Injected);
     },
     "contents"},
    {"create fails before truncating", FileOperation::Create, 1, 0,
     [] {
         FileHandle h = -1;
         EXPECT_EQ(FileCreate("F", h), Injected);
     },
     "contents"},
    {"read moves part, then fails", FileOperation::Read, 1, 3,
     [] {
         FileHandle h = -1;
         FileOpenExisting("F", h);
         char buffer[8];
         uint16_t moved = 0;
         EXPECT_EQ(FileRead(h, buffer, 8, moved), Injected);
         EXPECT_EQ(moved, 3);
         EXPECT_EQ(std::string(buffer, 3), "con");
         FileClose(h);
     },
     "contents"},
    {"write moves part, then fails", FileOperation::Write, 1, 2,
     [] {
         FileHandle h = -1;
         FileCreate("F", h);
         uint16_t moved = 0;
         EXPECT_EQ(FileWrite(h, "abcd", 4, moved), Injected);
         EXPECT_EQ(moved, 2);
         FileClose(h);
     },
     "ab"},
    {"close fails and releases the handle", FileOperation::Close, 1, 0,
     [] {
         FileHandle h = -1;
         FileOpenExisting("F", h);
         EXPECT_EQ(FileClose(h), Injected);
         EXPECT_EQ(FileClose(h), IoInvalidHandle);
     },
     "contents"},
    {"rename fails", FileOperation::Rename, 1, 0, [] { EXPECT_EQ(FileRename("F", "G"), Injected); },
     "contents"},
    {"delete fails", FileOperation::Delete, 1, 0, [] { EXPECT_EQ(FileDelete("F"), Injected); },
     "contents"},
    {"stream open fails", FileOperation::StreamOpenAppend, 1, 0,
     [] {
         StreamHandle s = -1;
         EXPECT_EQ(StreamOpenAppend("F", StreamBuffer, 4, s), Injected);
     },
     "contents"},
    {"stream create fails before truncating", FileOperation::StreamCreate, 1, 0,
     [] {
         StreamHandle s = -1;
         EXPECT_EQ(StreamCreate("F", StreamBuffer, 4, s), Injected);
     },
     "contents"},
    {"a full buffer's write moves part, then fails", FileOperation::StreamWrite, 1, 1,
     [] {
         StreamHandle s = -1;
         StreamOpenAppend("F", StreamBuffer, 4, s);
         for (char c : std::string("abc")) EXPECT_EQ(StreamWriteByte(s, c), IoOk);
         EXPECT_EQ(StreamWriteByte(s, 'd'), Injected);
         EXPECT_EQ(StreamClose(s), IoOk);  // the buffer was emptied: nothing more to write
     },
     "contentsa"},
    {"a stream's close fails and releases it", FileOperation::StreamClose, 1, 0,
     [] {
         StreamHandle s = -1;
         StreamOpenAppend("F", StreamBuffer, 4, s);
         StreamWriteByte(s, 'x');
         EXPECT_EQ(StreamClose(s), Injected);
         EXPECT_EQ(StreamClose(s), IoInvalidHandle);
     },
     "contentsx"},
};

// A FIFO that takes a file's place between the look at the name and the open is refused, never
// waited on: another thread swaps the name between a plain file and a FIFO while the log's
// stream is opened again and again. Each FIFO keeps a second name, so that an open that did
// wait could be let go by opening it for reading.
TEST_F(Dos, AFifoSwappedInBeforeTheOpenIsRefusedNotWaitedOn)
{
    const std::string log = Directory + "/MORDAK.LOG";
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> opens{0};
    std::atomic<bool> waited{false};
    std::thread swapper([&] {
        uint64_t seen = 0;
        auto progress = std::chrono::steady_clock::now();
        for (int i = 0; !stop; ++i) {
            const std::string fifo = Directory + "/fifo" + std::to_string(i % 64);
            const std::string kept = fifo + ".kept";
            unlink(kept.c_str());
            mkfifo(fifo.c_str(), 0600);
            link(fifo.c_str(), kept.c_str());
            rename(fifo.c_str(), log.c_str());
            const std::string plain = Directory + "/plain";
            close(open(plain.c_str(), O_WRONLY | O_CREAT, 0600));
            rename(plain.c_str(), log.c_str());
            if (opens != seen) {
                seen = opens;
                progress = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - progress > std::chrono::seconds(2)) {
                waited = true;  // an open waits for a reader: give it one
                for (int k = 0; k < 64; ++k) {
                    const std::string name = Directory + "/fifo" + std::to_string(k) + ".kept";
                    close(open(name.c_str(), O_RDONLY | O_NONBLOCK));
                }
            }
        }
    });
    uint8_t buffer[16];
    for (int i = 0; i < 3000; ++i) {
        StreamHandle stream = -1;
        if (StreamOpenAppend("MORDAK.LOG", buffer, sizeof buffer, stream) == IoOk)
            StreamClose(stream);
        ++opens;
    }
    stop = true;
    swapper.join();
    EXPECT_FALSE(waited) << "an open waited on a FIFO";
}

TEST_F(Dos, EveryFileOperationCanBeMadeToFail)
{
    for (const FaultCase& c : FaultCases) {
        SCOPED_TRACE(c.Name);
        PowerUp(MachineConfig{});
        WriteFile("F", "contents");
        FailFileOperation(c.Operation, c.Nth, Injected, c.Moved);
        c.Run();
        EXPECT_EQ(ReadFile("F"), c.FileAfter);
    }
}

TEST_F(Dos, TheHeapEndsTheProcessUntilItMayReturnNull)
{
    EXPECT_NE(HeapAllocate(4000), nullptr);
    FailHeapAllocations(true);
    try {
        HeapAllocate(4000);
        ADD_FAILURE() << "the failed allocation returned";
    } catch (const ProcessEnd& end) {
        EXPECT_EQ(end.Code, 8);
    }
    EXPECT_EQ(ConsoleText(), "\r\nRun-time error: out of heap memory\r\n");
    PowerUp(MachineConfig{});
    InstallHeapReturnsNull();
    FailHeapAllocations(true);
    EXPECT_EQ(HeapAllocate(4000), nullptr);
    FailHeapAllocations(false);
    EXPECT_NE(HeapAllocate(4000), nullptr);
}

std::vector<std::string> StepsRun;
ExitStep BelowFirst = nullptr;
ExitStep BelowSecond = nullptr;
void FirstStep()
{
    StepsRun.push_back("first");
    BelowFirst();
}
void SecondStep()
{
    StepsRun.push_back("second");
    BelowSecond();
}
void StepThatKeeps()
{
    StepsRun.push_back("keeps");
}
void StepThatEndsAgain()
{
    StepsRun.push_back("ends again");
    EndProcess(7);
}

uint8_t EndWith(uint8_t code)
{
    try {
        EndProcess(code);
    } catch (const ProcessEnd& end) {
        return end.Code;
    }
    return 0xEE;
}

TEST_F(Dos, TheExitChainRunsLastRegisteredFirstAndEachStepHandsOn)
{
    StepsRun.clear();
    BelowFirst = RegisterExitStep(FirstStep);
    BelowSecond = RegisterExitStep(SecondStep);
    EXPECT_EQ(BelowSecond, FirstStep);
    EXPECT_FALSE(ProcessHasEnded());
    EXPECT_EQ(EndWith(3), 3);
    EXPECT_EQ(StepsRun, (std::vector<std::string>{"second", "first"}));
    EXPECT_TRUE(ProcessHasEnded());
    EXPECT_EQ(ProcessExitCode(), 3);
}

TEST_F(Dos, TheProcessEndsEvenWhenAStepDoesNotHandOnOrEndsAgain)
{
    StepsRun.clear();
    BelowFirst = RegisterExitStep(FirstStep);
    RegisterExitStep(StepThatKeeps);
    EXPECT_EQ(EndWith(1), 1);
    EXPECT_EQ(StepsRun, (std::vector<std::string>{"keeps"}));

    PowerUp(MachineConfig{});
    StepsRun.clear();
    BelowFirst = RegisterExitStep(FirstStep);
    RegisterExitStep(StepThatEndsAgain);
    EXPECT_EQ(EndWith(0), 7);
    EXPECT_EQ(StepsRun, (std::vector<std::string>{"ends again"}));
}

TEST_F(Dos, WithoutAnOwnerTheFinalStepExitsWithTheCode)
{
    MachineConfig config;
    config.Directory = Directory;
    EXPECT_EXIT(
        {
            PowerOn(config, MachineHooks{});
            EndProcess(5);
        },
        ::testing::ExitedWithCode(5), "");
}

TEST_F(Dos, TheSpeakerLogsItsTonesInMachineTime)
{
    SpeakerOff();  // nothing sounding: no change
    SpeakerOn(880);
    WaitMilliseconds(125);
    SpeakerOff();
    ASSERT_EQ(ToneLog().size(), 1u);
    EXPECT_EQ(ToneLog()[0].FrequencyHz, 880);
    EXPECT_EQ(ToneLog()[0].StartMicros, 0u);
    EXPECT_EQ(ToneLog()[0].EndMicros, 125000u);
    EXPECT_EQ(Hooked.SpeakerChanged, (std::vector<uint16_t>{880, 0}));
}
}  // namespace
