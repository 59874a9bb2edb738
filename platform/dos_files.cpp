// DOS file services on plain files in MachineConfig::Directory, by relative name: handles for
// block transfers, append streams with the caller's buffer, and the faults tests inject.
//
// What a stream writes reaches its file through a write-behind buffer of the machine, as a disk
// cache would hold it: written out when it holds StreamBehindLimit bytes, when its oldest byte
// has waited StreamBehindMicros, whenever the machine goes idle (WriteOutFiles before every
// Block), at a flush or close of the stream, at the process's final exit step and at power-on.
// A write-out that fails loses what it held, and the stream's next DOS write, flush or close
// reports the failure, as a deferred disk error would be reported.
//
// The read-only attribute is a file with no write permission bit. It is checked explicitly with
// stat(), so that it holds for root too (root's open() would ignore the permission bits).
// DOS knows no links: a symbolic link in the place of a file that is created or appended to is
// refused rather than written through, a new file is created only where nothing has its name,
// and a delete removes the link itself. Opening an existing file for reading follows a link.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/devices.h"

using namespace vpc;

namespace {
constexpr size_t MaxHandles = 15;      // DOS's FILES=20 less the five standard handles
constexpr FileHandle FirstHandle = 5;  // 0-4 are the standard handles
constexpr size_t MaxStreams = 8;
constexpr mode_t NewFileMode = 0666;  // less the umask, as a DOS "normal" file

std::array<int, MaxHandles> Handles = [] {  // descriptor, or -1
    std::array<int, MaxHandles> none;
    none.fill(-1);
    return none;
}();

constexpr size_t StreamBehindLimit = 64 * 1024;
constexpr uint64_t StreamBehindMicros = 100'000;

struct Stream {
    int Descriptor = -1;
    uint8_t* Buffer = nullptr;
    uint16_t Size = 0;
    uint16_t Held = 0;
    std::vector<uint8_t> Behind;  // written by DOS, not yet in the file
    uint64_t BehindSinceMicros = 0;
    bool BehindFailed = false;  // a write-out failed: the next write, flush or close says so
};
std::array<Stream, MaxStreams> Streams;

int DirectoryLockDescriptor = -1;  // the directory, open while its lock is held

struct Fault {
    uint32_t Countdown = 0;  // 0: none armed
    int16_t Result = IoOk;
    uint16_t Moved = 0;
};
std::array<Fault, static_cast<size_t>(FileOperation::StreamClose) + 1> Faults;

// True when this call of the operation is the one armed to fail.
bool Failing(FileOperation operation, Fault& fault)
{
    Fault& armed = Faults[static_cast<size_t>(operation)];
    if (armed.Countdown == 0 || --armed.Countdown != 0) return false;
    fault = armed;
    return true;
}

std::string PathOf(const char* name)
{
    return Config.Directory + "/" + name;
}

enum class Existing { Missing, ReadOnly, Writable, NotAFile };

// What is at the path; `entry` looks at a symbolic link itself (a link is Writable: removing it
// changes no file), otherwise at what it names.
Existing Look(const std::string& path, bool entry = false)
{
    struct stat info {};
    if ((entry ? lstat(path.c_str(), &info) : stat(path.c_str(), &info)) != 0)
        return Existing::Missing;
    if (entry && S_ISLNK(info.st_mode)) return Existing::Writable;
    if (!S_ISREG(info.st_mode)) return Existing::NotAFile;
    if (!(info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) return Existing::ReadOnly;
    return Existing::Writable;
}

int16_t ErrnoResult(int16_t otherwise)
{
    switch (errno) {
        case ENOENT: return IoFileNotFound;
        case EEXIST: return IoFileExists;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ELOOP:  // a symbolic link where no link is followed
        case EROFS: return IoAccessDenied;
        case EMFILE:
        case ENFILE: return IoTooManyOpenFiles;
        default: return otherwise;
    }
}

int* Slot(FileHandle handle)
{
    int index = handle - FirstHandle;
    if (index < 0 || index >= static_cast<int>(MaxHandles) || Handles[index] < 0) return nullptr;
    return &Handles[index];
}

int16_t NewHandle(int descriptor, FileHandle& handle)
{
    for (size_t i = 0; i < MaxHandles; ++i) {
        if (Handles[i] < 0) {
            Handles[i] = descriptor;
            handle = static_cast<FileHandle>(FirstHandle + i);
            return IoOk;
        }
    }
    close(descriptor);
    return IoTooManyOpenFiles;
}

// Opens for writing, honouring the read-only attribute: `create` makes the file when missing
// and truncates it, otherwise a missing file is an error.
int16_t OpenForWriting(const char* name, bool create, int flags, int& descriptor)
{
    std::string path = PathOf(name);
    switch (Look(path)) {
        case Existing::Missing:
            if (!create) return IoFileNotFound;
            break;
        case Existing::ReadOnly: return IoAccessDenied;
        case Existing::NotAFile: return IoAccessDenied;
        case Existing::Writable: break;
    }
    if (create) flags |= O_CREAT | O_TRUNC;
    // What has the name may change between the look and the open (a FIFO put in a file's place
    // would block the open until a reader came): the open does not wait, and what it opened is
    // looked at again.
    descriptor = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, NewFileMode);
    if (descriptor < 0) return ErrnoResult(IoAccessDenied);
    struct stat opened {};
    if (fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(descriptor);
        descriptor = -1;
        return IoAccessDenied;
    }
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return IoOk;
}

// Moves up to `count` bytes with read() or write(), retrying interrupted and partial calls;
// stops at end of file (read) or at the first failure.
template <typename Transfer>
bool TransferAll(Transfer transfer, uint16_t count, uint16_t& moved)
{
    moved = 0;
    while (moved < count) {
        ssize_t done = transfer(moved, count - moved);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return false;
        if (done == 0) break;
        moved = static_cast<uint16_t>(moved + done);
    }
    return true;
}

bool WriteBytes(int descriptor, const uint8_t* from, uint16_t count, uint16_t& moved)
{
    EndSteadyRun();  // a file written is a use of the machine: a fused run ends here
    bool ok =
        TransferAll([&](uint16_t at, uint16_t left) { return write(descriptor, from + at, left); },
                    count, moved);
    return ok && moved == count;
}

Stream* StreamSlot(StreamHandle stream)
{
    if (stream < 0 || stream >= static_cast<StreamHandle>(MaxStreams)) return nullptr;
    Stream& slot = Streams[stream];
    return slot.Descriptor >= 0 ? &slot : nullptr;
}

int16_t NewStream(int descriptor, uint8_t* buffer, uint16_t size, StreamHandle& stream)
{
    for (size_t i = 0; i < MaxStreams; ++i) {
        if (Streams[i].Descriptor < 0) {
            Streams[i] = Stream{};
            Streams[i].Descriptor = descriptor;
            Streams[i].Buffer = buffer;
            Streams[i].Size = size;
            stream = static_cast<StreamHandle>(i);
            return IoOk;
        }
    }
    close(descriptor);
    return IoTooManyOpenFiles;
}

// Writes what waits behind the stream to its file; false when that failed now or before.
bool WriteBehind(Stream& stream)
{
    size_t written = 0;
    while (written < stream.Behind.size()) {
        ssize_t done = write(stream.Descriptor, stream.Behind.data() + written,
                             stream.Behind.size() - written);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            stream.BehindFailed = true;
            break;
        }
        written += static_cast<size_t>(done);
    }
    stream.Behind.clear();
    return !stream.BehindFailed;
}

// The DOS write of `count` bytes of a stream: they join what waits behind it.
void PutBehind(Stream& stream, const uint8_t* bytes, uint16_t count)
{
    if (count == 0) return;
    if (stream.Behind.empty()) {
        stream.Behind.reserve(StreamBehindLimit);
        stream.BehindSinceMicros = MachineMicros();
    }
    stream.Behind.insert(stream.Behind.end(), bytes, bytes + count);
    if (stream.Behind.size() >= StreamBehindLimit ||
        MachineMicros() - stream.BehindSinceMicros >= StreamBehindMicros)
        WriteBehind(stream);
}

// Writes what the buffer holds. The buffer is empty afterwards, also after a failure (those
// bytes are lost, as the run-time library's own buffer would lose them). An empty buffer makes
// no write and cannot fail.
int16_t WriteOut(Stream& stream)
{
    if (stream.Held == 0) return IoOk;
    uint16_t count = stream.Held;
    stream.Held = 0;
    if (stream.BehindFailed) return IoDiskWriteError;
    Fault fault;
    if (Failing(FileOperation::StreamWrite, fault)) {
        PutBehind(stream, stream.Buffer, std::min(fault.Moved, count));
        return fault.Result;
    }
    PutBehind(stream, stream.Buffer, count);
    return IoOk;
}

int16_t Done(int16_t result)
{
    InterruptWindow();
    return result;
}
}  // namespace

namespace vpc {

void ResetFiles()
{
    for (int& descriptor : Handles) {
        if (descriptor >= 0) close(descriptor);
        descriptor = -1;
    }
    for (Stream& stream : Streams) {
        if (stream.Descriptor >= 0) {
            WriteBehind(stream);
            close(stream.Descriptor);
        }
        stream = Stream{};
    }
    Faults.fill(Fault{});
    DirectoryUnlock();
}

}  // namespace vpc

void WriteOutFiles()
{
    for (Stream& stream : Streams) {
        if (stream.Descriptor >= 0 && !stream.Behind.empty()) WriteBehind(stream);
    }
}

void FailFileOperation(FileOperation operation, uint32_t nth, int16_t result, uint16_t moved)
{
    Faults[static_cast<size_t>(operation)] = Fault{nth, result, moved};
}

int16_t FileOpenExisting(const char* name, FileHandle& handle)
{
    Fault fault;
    if (Failing(FileOperation::OpenExisting, fault)) return Done(fault.Result);
    int descriptor = -1;
    int16_t result = OpenForWriting(name, false, O_RDWR, descriptor);
    if (result != IoOk) return Done(result);
    return Done(NewHandle(descriptor, handle));
}

int16_t FileCreate(const char* name, FileHandle& handle)
{
    Fault fault;
    if (Failing(FileOperation::Create, fault)) return Done(fault.Result);
    int descriptor = -1;
    int16_t result = OpenForWriting(name, true, O_RDWR | O_NOFOLLOW, descriptor);
    if (result != IoOk) return Done(result);
    return Done(NewHandle(descriptor, handle));
}

int16_t FileCreateNew(const char* name, FileHandle& handle)
{
    Fault fault;
    if (Failing(FileOperation::CreateNew, fault)) return Done(fault.Result);
    const int descriptor =
        open(PathOf(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NewFileMode);
    if (descriptor < 0) return Done(ErrnoResult(IoAccessDenied));
    return Done(NewHandle(descriptor, handle));
}

// A read at end of file is not an error: it moves fewer bytes (or none).
int16_t FileRead(FileHandle handle, void* buffer, uint16_t count, uint16_t& moved)
{
    moved = 0;
    int* descriptor = Slot(handle);
    if (!descriptor) return Done(IoInvalidHandle);
    auto* to = static_cast<uint8_t*>(buffer);
    auto read = [&](uint16_t at, uint16_t left) { return ::read(*descriptor, to + at, left); };
    Fault fault;
    if (Failing(FileOperation::Read, fault)) {
        TransferAll(read, std::min(fault.Moved, count), moved);
        return Done(fault.Result);
    }
    return Done(TransferAll(read, count, moved) ? IoOk : IoDiskReadError);
}

// A write that cannot move every byte (a full disk) reports the count moved and an error.
int16_t FileWrite(FileHandle handle, const void* buffer, uint16_t count, uint16_t& moved)
{
    moved = 0;
    int* descriptor = Slot(handle);
    if (!descriptor) return Done(IoInvalidHandle);
    const auto* from = static_cast<const uint8_t*>(buffer);
    Fault fault;
    if (Failing(FileOperation::Write, fault)) {
        WriteBytes(*descriptor, from, std::min(fault.Moved, count), moved);
        return Done(fault.Result);
    }
    return Done(WriteBytes(*descriptor, from, count, moved) ? IoOk : IoDiskWriteError);
}

// The handle is released also when closing fails.
int16_t FileClose(FileHandle handle)
{
    int* descriptor = Slot(handle);
    if (!descriptor) return Done(IoInvalidHandle);
    int closing = *descriptor;
    *descriptor = -1;
    Fault fault;
    if (Failing(FileOperation::Close, fault)) {
        close(closing);
        return Done(fault.Result);
    }
    return Done(close(closing) == 0 ? IoOk : IoDiskWriteError);
}

int16_t FileRename(const char* from, const char* to)
{
    Fault fault;
    if (Failing(FileOperation::Rename, fault)) return Done(fault.Result);
    std::string source = PathOf(from);
    if (Look(source) == Existing::Missing) return Done(IoFileNotFound);
    if (std::rename(source.c_str(), PathOf(to).c_str()) != 0)
        return Done(ErrnoResult(IoAccessDenied));
    return Done(IoOk);
}

// A read-only file cannot be deleted; a symbolic link is removed itself.
int16_t FileDelete(const char* name)
{
    Fault fault;
    if (Failing(FileOperation::Delete, fault)) return Done(fault.Result);
    std::string path = PathOf(name);
    switch (Look(path, true)) {
        case Existing::Missing: return Done(IoFileNotFound);
        case Existing::ReadOnly:
        case Existing::NotAFile: return Done(IoAccessDenied);
        case Existing::Writable: break;
    }
    if (unlink(path.c_str()) != 0) return Done(ErrnoResult(IoAccessDenied));
    return Done(IoOk);
}

// With MachineConfig::DiscardStreams a stream opens the null device instead of its file.
int16_t OpenStream(const char* name, bool create, int flags, int& descriptor)
{
    if (!Config.DiscardStreams) return OpenForWriting(name, create, flags, descriptor);
    descriptor = open("/dev/null", O_WRONLY | O_CLOEXEC);
    return descriptor < 0 ? ErrnoResult(IoAccessDenied) : IoOk;
}

int16_t StreamOpenAppend(const char* name, uint8_t* buffer, uint16_t size, StreamHandle& stream)
{
    Fault fault;
    if (Failing(FileOperation::StreamOpenAppend, fault)) return Done(fault.Result);
    int descriptor = -1;
    int16_t result = OpenStream(name, false, O_WRONLY | O_APPEND | O_NOFOLLOW, descriptor);
    if (result != IoOk) return Done(result);
    return Done(NewStream(descriptor, buffer, size, stream));
}

int16_t StreamCreate(const char* name, uint8_t* buffer, uint16_t size, StreamHandle& stream)
{
    Fault fault;
    if (Failing(FileOperation::StreamCreate, fault)) return Done(fault.Result);
    int descriptor = -1;
    int16_t result = OpenStream(name, true, O_WRONLY | O_NOFOLLOW, descriptor);
    if (result != IoOk) return Done(result);
    return Done(NewStream(descriptor, buffer, size, stream));
}

int16_t StreamWriteByte(StreamHandle stream, uint8_t byte)
{
    Stream* slot = StreamSlot(stream);
    if (!slot) return Done(IoInvalidHandle);
    if (slot->Size == 0 || !slot->Buffer) {  // no buffer: every byte is written at once
        if (slot->BehindFailed) return Done(IoDiskWriteError);
        Fault fault;
        if (Failing(FileOperation::StreamWrite, fault)) return Done(fault.Result);
        PutBehind(*slot, &byte, 1);
        return Done(IoOk);
    }
    slot->Buffer[slot->Held++] = byte;
    if (slot->Held < slot->Size) return Done(IoOk);
    return Done(WriteOut(*slot));
}

namespace {

// The bytes a stream's buffer takes before the one that fills it (and writes it out); none for a
// stream without a buffer.
uint16_t RoomOf(const Stream& slot)
{
    if (!slot.Buffer || slot.Held >= slot.Size) return 0;
    return static_cast<uint16_t>(slot.Size - slot.Held - 1);
}

// A run of a few bytes, as a log takes one at every step of the interpreter, copied in at most
// two overlapping stores of each size instead of a call of memcpy.
inline void StoreRun(uint8_t* to, const uint8_t* from, uint16_t count)
{
    if (count > 16) {
        std::memcpy(to, from, count);
    } else if (count >= 8) {
        uint64_t first = 0, last = 0;
        std::memcpy(&first, from, 8);
        std::memcpy(&last, from + count - 8, 8);
        std::memcpy(to, &first, 8);
        std::memcpy(to + count - 8, &last, 8);
    } else if (count >= 4) {
        uint32_t first = 0, last = 0;
        std::memcpy(&first, from, 4);
        std::memcpy(&last, from + count - 4, 4);
        std::memcpy(to, &first, 4);
        std::memcpy(to + count - 4, &last, 4);
    } else if (count > 0) {
        to[0] = from[0];
        to[count / 2] = from[count / 2];
        to[count - 1] = from[count - 1];
    }
}

// Runs that leave room in the buffer are stored at once; a byte that fills it (or every byte of
// a stream without a buffer) goes the way of StreamWriteByte.
[[gnu::noinline]] int16_t WriteFilling(StreamHandle stream, Stream& slot, const uint8_t* bytes,
                                       uint16_t count)
{
    uint16_t written = 0;
    while (written < count) {
        const uint16_t run = std::min<uint16_t>(RoomOf(slot), count - written);
        if (run == 0) {
            const int16_t result = StreamWriteByte(stream, bytes[written++]);
            if (result != IoOk) return result;
            continue;
        }
        StoreRun(slot.Buffer + slot.Held, bytes + written, run);
        slot.Held = static_cast<uint16_t>(slot.Held + run);
        written = static_cast<uint16_t>(written + run);
    }
    return Done(IoOk);
}

}  // namespace

int16_t StreamWriteBytes(StreamHandle stream, const uint8_t* bytes, uint16_t count)
{
    Stream* slot = StreamSlot(stream);
    if (!slot) return Done(IoInvalidHandle);
    if (count > RoomOf(*slot)) return WriteFilling(stream, *slot, bytes, count);
    StoreRun(slot->Buffer + slot->Held, bytes, count);  // the usual case: it leaves room
    slot->Held = static_cast<uint16_t>(slot->Held + count);
    return Done(IoOk);
}

uint16_t StreamRoom(StreamHandle stream)
{
    const Stream* slot = StreamSlot(stream);
    InterruptWindow();
    return slot ? RoomOf(*slot) : 0;
}

int16_t StreamFlush(StreamHandle stream)
{
    Stream* slot = StreamSlot(stream);
    if (!slot) return Done(IoInvalidHandle);
    const int16_t result = WriteOut(*slot);
    if (!WriteBehind(*slot) && result == IoOk) return Done(IoDiskWriteError);
    return Done(result);
}

// Writes what the buffer holds, then closes; the stream is released whatever the result, and
// the first failure is the result.
int16_t StreamClose(StreamHandle stream)
{
    Stream* slot = StreamSlot(stream);
    if (!slot) return Done(IoInvalidHandle);
    int16_t result = WriteOut(*slot);
    if (!WriteBehind(*slot) && result == IoOk) result = IoDiskWriteError;
    int descriptor = slot->Descriptor;
    *slot = Stream{};
    Fault fault;
    bool failing = Failing(FileOperation::StreamClose, fault);
    bool closed = close(descriptor) == 0;
    if (result != IoOk) return Done(result);
    if (failing) return Done(fault.Result);
    return Done(closed ? IoOk : IoDiskWriteError);
}

int16_t DirectoryLock()
{
    DirectoryUnlock();
    const int directory = open(Config.Directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return Done(IoOk);
    constexpr uint32_t StepMillis = 10;
    const timespec step{0, StepMillis * 1'000'000L};
    for (uint32_t waited = 0; flock(directory, LOCK_EX | LOCK_NB) != 0; waited += StepMillis) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= DirectoryLockWaitMillis) {
            close(directory);
            return Done(IoAccessDenied);
        }
        nanosleep(&step, nullptr);
    }
    DirectoryLockDescriptor = directory;
    return Done(IoOk);
}

void DirectoryUnlock()
{
    if (DirectoryLockDescriptor < 0) return;
    close(DirectoryLockDescriptor);  // the lock goes with the descriptor
    DirectoryLockDescriptor = -1;
}
