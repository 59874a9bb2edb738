// A program's pseudo-terminal read on a thread of its own (line_reader.h). The thread makes each
// read(2) into the next free one of LineReadsAhead pieces; the machine's side takes them in
// order, one a look, and when none waits reads the line itself, under the same lock, instead of
// going idle for the thread. Neither side makes a system call of the event pump's kinds on the
// way: the thread is woken through a futex, and it writes the wait descriptor only when the
// machine is about to sleep on it.
#include "host/lines/line_reader.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>

#include "host/lines/com_lines.h"

namespace {

// One read's bytes; Ended when the read found the end instead.
struct ReadPiece {
    size_t Count = 0;
    bool Ended = false;
    uint8_t Bytes[LineReadPiece];
};

// One line's reader. The pieces from Taken to Made (counts, modulo LineReadsAhead) are the
// machine's side's, the others the thread's; each count is written by one side only.
struct LineReader {
    pthread_t Thread{};
    bool Runs = false;
    bool Holding = false;  // the machine's side holds the piece at Taken (not given back yet)
    bool Armed = false;    // the machine's side: Signal may have been written since it was emptied
    bool EndTaken = false;
    int Fd = -1;
    int Wake = -1;    // eventfd: ends the thread's wait for the line (StopLineReader)
    int Signal = -1;  // eventfd: written when a read completes while the machine waits
    std::atomic<uint32_t> Made{0};
    std::atomic<uint32_t> Taken{0};
    std::atomic<uint32_t> Nudges{0};  // the thread waits on it for room or leave to read
    std::atomic<bool> Sleeps{false};  // the thread waits on Nudges
    std::atomic<bool> May{false};     // the thread may read
    std::atomic<bool> MachineWaits{false};
    std::atomic<bool> Stop{false};
    ReadPiece Pieces[LineReadsAhead];
    // Held across each read(2) of the line, by the thread or by the machine's side reading it
    // itself when no read waits, so that the reads follow each other in the order of the bytes.
    pthread_mutex_t ReadLock = PTHREAD_MUTEX_INITIALIZER;
    ReadPiece Direct;  // the machine's side's own read
};
LineReader Readers[2];

LineReader& ReaderOf(uint8_t com)
{
    return Readers[com - 1];
}

void Nudge(LineReader& reader)
{
    reader.Nudges.fetch_add(1);
    if (reader.Sleeps.load()) reader.Nudges.notify_one();
}

enum class Outcome : uint8_t { Got, Nothing, Ended };

// One read(2) of the line into `piece`; Nothing when it has nothing now.
Outcome ReadInto(int fd, ReadPiece& piece)
{
    for (;;) {
        const ssize_t got = read(fd, piece.Bytes, sizeof piece.Bytes);
        if (got > 0) {
            piece.Count = static_cast<size_t>(got);
            piece.Ended = false;
            return Outcome::Got;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Outcome::Nothing;
        piece.Count = 0;
        piece.Ended = true;  // end of file, EIO (the program has ended), or a line that fails
        return Outcome::Ended;
    }
}

void* ReaderThread(void* argument)
{
    LineReader& reader = *static_cast<LineReader*>(argument);
    for (;;) {
        const uint32_t nudges = reader.Nudges.load();
        if (reader.Stop.load()) return nullptr;
        const uint32_t made = reader.Made.load();
        if (!reader.May.load() || made - reader.Taken.load() >= LineReadsAhead) {
            // Asleep until the machine's side takes a piece or lets it read; it looks at Sleeps
            // after changing either, and this looks at both again after setting it.
            reader.Sleeps.store(true);
            if (reader.Stop.load() ||
                (reader.May.load() && made - reader.Taken.load() < LineReadsAhead)) {
                reader.Sleeps.store(false);
                continue;
            }
            reader.Nudges.wait(nudges);
            reader.Sleeps.store(false);
            continue;
        }
        ReadPiece& piece = reader.Pieces[made % LineReadsAhead];
        pthread_mutex_lock(&reader.ReadLock);
        const Outcome outcome = ReadInto(reader.Fd, piece);
        if (outcome != Outcome::Nothing) reader.Made.store(made + 1);
        pthread_mutex_unlock(&reader.ReadLock);
        if (outcome == Outcome::Nothing) {
            pollfd waits[2] = {{reader.Fd, POLLIN, 0}, {reader.Wake, POLLIN, 0}};
            const bool waited = poll(waits, 2, -1) >= 0 || errno == EINTR;
            if (reader.Stop.load()) return nullptr;
            if (!waited) {
                piece.Count = 0;  // a line that cannot be waited on has ended
                piece.Ended = true;
                reader.Made.store(made + 1);
            } else {
                continue;
            }
        }
        if (reader.MachineWaits.exchange(false)) {
            const uint64_t one = 1;
            (void)!write(reader.Signal, &one, sizeof one);
        }
        if (piece.Ended) return nullptr;
    }
}

void CloseReaderFds(LineReader& reader)
{
    if (reader.Wake >= 0) close(reader.Wake);
    if (reader.Signal >= 0) close(reader.Signal);
    reader.Wake = -1;
    reader.Signal = -1;
}

}  // namespace

bool StartLineReader(uint8_t com, int fd)
{
    LineReader& reader = ReaderOf(com);
    if (reader.Runs) return true;
    reader.Fd = fd;
    reader.Wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    reader.Signal = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    reader.Holding = false;
    reader.Armed = false;
    reader.EndTaken = false;
    reader.Made.store(0);
    reader.Taken.store(0);
    reader.Nudges.store(0);
    reader.Sleeps.store(false);
    reader.May.store(false);
    reader.MachineWaits.store(false);
    reader.Stop.store(false);
    if (reader.Wake < 0 || reader.Signal < 0) {
        CloseReaderFds(reader);
        return false;
    }
    // Signals are the machine's: the thread takes none, so that their handlers and the pump's
    // interrupted waits stay where they were.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    reader.Runs = pthread_create(&reader.Thread, nullptr, ReaderThread, &reader) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!reader.Runs) CloseReaderFds(reader);
    return reader.Runs;
}

void LetLineReadAhead(uint8_t com, bool may)
{
    LineReader& reader = ReaderOf(com);
    if (!reader.Runs || reader.May.load() == may) return;
    reader.May.store(may);
    if (may) Nudge(reader);
}

LineReadResult TakeLineRead(uint8_t com, const uint8_t*& bytes, size_t& count)
{
    LineReader& reader = ReaderOf(com);
    if (!reader.Runs) return LineReadResult::Waiting;
    if (reader.Armed) {
        // The wait is over; Signal may have been written: it is emptied, so that the next poll()
        // waits again. A write of the thread's that comes after this wakes one poll() for
        // nothing, which empties it then.
        reader.Armed = false;
        reader.MachineWaits.store(false);
        uint64_t signalled = 0;
        (void)!read(reader.Signal, &signalled, sizeof signalled);
    }
    uint32_t taken = reader.Taken.load();
    if (reader.Holding) {
        reader.Holding = false;
        reader.Taken.store(++taken);  // the piece given back: room for the thread
        // A thread asleep for room is woken once half the pieces are free, not at each.
        if (reader.Made.load() - taken <= LineReadsAhead / 2) Nudge(reader);
    }
    if (reader.EndTaken) return LineReadResult::Waiting;
    if (taken == reader.Made.load()) {
        // No read waits: the line is read here, as it would be without the thread, rather than
        // the machine going idle for the thread's next read.
        pthread_mutex_lock(&reader.ReadLock);
        Outcome outcome = Outcome::Nothing;
        if (taken == reader.Made.load()) outcome = ReadInto(reader.Fd, reader.Direct);
        pthread_mutex_unlock(&reader.ReadLock);
        if (outcome == Outcome::Ended) {
            reader.EndTaken = true;
            return LineReadResult::Ended;
        }
        if (outcome == Outcome::Got) {
            bytes = reader.Direct.Bytes;
            count = reader.Direct.Count;
            return LineReadResult::Bytes;
        }
        if (taken == reader.Made.load()) return LineReadResult::Waiting;
    }
    const ReadPiece& piece = reader.Pieces[taken % LineReadsAhead];
    if (piece.Ended) {
        reader.EndTaken = true;
        return LineReadResult::Ended;
    }
    reader.Holding = true;
    bytes = piece.Bytes;
    count = piece.Count;
    return LineReadResult::Bytes;
}

namespace {

uint32_t PiecesWaiting(const LineReader& reader)
{
    return reader.Made.load() - reader.Taken.load() - (reader.Holding ? 1 : 0);
}

}  // namespace

int ArmLineReadWait(uint8_t com)
{
    LineReader& reader = ReaderOf(com);
    if (!reader.Runs || reader.EndTaken) return -1;
    reader.Armed = true;
    reader.MachineWaits.store(true);
    // A read that completed before the thread could see the wait is taken instead.
    if (PiecesWaiting(reader) > 0) {
        // Unless the thread saw the wait (and writes Signal), there is nothing to empty.
        if (reader.MachineWaits.exchange(false)) reader.Armed = false;
        return -1;
    }
    return reader.Signal;
}

int LineReadWaitFd(uint8_t com)
{
    LineReader& reader = ReaderOf(com);
    if (!reader.Runs) return -1;
    const int fd = ArmLineReadWait(com);
    if (fd >= 0 || reader.EndTaken) return reader.Signal;
    reader.Armed = true;
    const uint64_t one = 1;  // a read waits already: the poll() is not to wait for it
    (void)!write(reader.Signal, &one, sizeof one);
    return reader.Signal;
}

void StopLineReader(uint8_t com)
{
    LineReader& reader = ReaderOf(com);
    if (!reader.Runs) return;
    reader.Stop.store(true);
    const uint64_t one = 1;
    (void)!write(reader.Wake, &one, sizeof one);
    reader.Nudges.fetch_add(1);
    reader.Nudges.notify_one();
    pthread_join(reader.Thread, nullptr);
    CloseReaderFds(reader);
    reader.Runs = false;
    reader.Fd = -1;
}
