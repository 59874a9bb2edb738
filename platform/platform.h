// The PC as the terminal program sees it: I/O ports, the CPU's interrupt flag, the BIOS video
// and keyboard services, the DOS services (interrupt vectors, files, heap, exit chain, console,
// process end), the speaker and the time-slice release. This is the only header of platform/
// that the program's folders include; machine.h is for the machine's owners (host/, tools/,
// tests/) and is never included by the program.
//
// Every service is one call. At the end of each call made with the interrupt flag set an
// interrupt window opens: a pending, unmasked IRQ is delivered there (see machine.h). The calls
// made for every received byte (CLI, STI, PokeWord, CopyToMemory, StoreCells, StoreText, the
// shadow query, the cursor placement) are inlined into the program by link-time optimisation; the
// machine's state stays behind them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// ---- Ports (IN/OUT) ---------------------------------------------------------------------------

uint8_t PortIn(uint16_t port);               // IN AL,DX; an address with no device reads FFh
void PortOut(uint16_t port, uint8_t value);  // OUT DX,AL

// ---- CPU interrupt flag -----------------------------------------------------------------------

void DisableInterrupts();  // CLI
void EnableInterrupts();   // STI; an interrupt window opens here

// ---- Memory (real-mode segment:offset) --------------------------------------------------------
// The video buffers (B800h 32 KiB, B000h 4 KiB, a multitasker's shadow segment) and the BIOS data
// area (0040h). A write outside a segment's memory is dropped; a read outside it gives FFh.

struct FarPointer {
    uint16_t Segment = 0;
    uint16_t Offset = 0;
};

uint8_t PeekByte(uint16_t segment, uint16_t offset);
uint16_t PeekWord(uint16_t segment, uint16_t offset);
void PokeWord(uint16_t segment, uint16_t offset, uint16_t value);
// Block moves (REP MOVSB): bytes that would fall outside the segment are not moved.
void CopyFromMemory(uint16_t segment, uint16_t offset, uint8_t* to, uint16_t count);
void CopyToMemory(uint16_t segment, uint16_t offset, const uint8_t* from, uint16_t count);
// Moves count bytes inside one segment; overlapping ranges are moved as memmove does.
void MoveMemory(uint16_t segment, uint16_t toOffset, uint16_t fromOffset, uint16_t count);
// XLAT's 256-byte table, with the rows of sixteen bytes where it differs from the byte itself
// (at most ShuffleRows of them) kept apart as well: on a host with a byte shuffle the string
// store translates sixteen characters at a time through those rows. Made once, by MakeXlatTable.
struct XlatTable {
    static constexpr size_t ShuffleRows = 3;
    std::array<uint8_t, 256> Bytes{};
    bool Shuffles = false;  // every differing row is among the rows below
    // Each row's first byte in all sixteen bytes, and the row's translation as the difference
    // from the byte itself (XOR); a row not used differs by nothing.
    alignas(16) std::array<std::array<uint8_t, 16>, ShuffleRows> Row{};
    alignas(16) std::array<std::array<uint8_t, 16>, ShuffleRows> Difference{};
};

constexpr XlatTable MakeXlatTable(const std::array<uint8_t, 256>& bytes)
{
    XlatTable table;
    table.Bytes = bytes;
    size_t rows = 0;
    for (size_t high = 0; high < 16; ++high) {
        bool differs = false;
        for (size_t low = 0; low < 16; ++low) differs |= bytes[high * 16 + low] != high * 16 + low;
        if (!differs) continue;
        if (rows == XlatTable::ShuffleRows) return table;  // too many: stored byte by byte
        table.Row[rows].fill(static_cast<uint8_t>(high * 16));
        for (size_t low = 0; low < 16; ++low)
            table.Difference[rows][low] =
                static_cast<uint8_t>(bytes[high * 16 + low] ^ (high * 16 + low));
        ++rows;
    }
    table.Shuffles = true;
    return table;
}

// A string store of text cells (LODSB, XLAT, STOSW for each character): count characters, each
// translated through the table and stored with the attribute as one cell; cells that would fall
// outside the segment are not stored. `readable` bytes from characters on may be read (at least
// count): where sixteen can, a run of up to sixteen is translated in one step.
void StoreCells(uint16_t segment, uint16_t offset, const uint8_t* characters, uint16_t readable,
                const XlatTable& table, uint8_t attribute, uint16_t count);
// The same without translation (LODSB, STOSW for each character): the characters as they are.
// Where eight characters are readable, a run of up to eight is stored in one step.
void StoreText(uint16_t segment, uint16_t offset, const uint8_t* characters, uint16_t readable,
               uint8_t attribute, uint16_t count);
// REP STOSW: count copies of one word (a cell: the character in the low byte) from offset on;
// words that would fall outside the segment are not stored.
void StoreWords(uint16_t segment, uint16_t offset, uint16_t value, uint16_t count);

// ---- BIOS video services (INT 10h) ------------------------------------------------------------

void BiosSetVideoMode(uint8_t mode);                      // INT 10h AH=00h, AL=mode
void BiosSetCursorPosition(uint8_t row, uint8_t column);  // INT 10h AH=02h, BH=0, DH, DL
// INT 10h AH=06h: AL lines (0 blanks the window), BH attribute, CH,CL top,left, DH,DL bottom,right
void BiosScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                  uint8_t right);
void BiosScrollDown(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right);        // INT 10h AH=07h, registers as 06h
uint16_t BiosReadCharacterAndAttribute();  // INT 10h AH=08h, BH=0: AX (AH attr)
uint16_t BiosGetVideoMode();               // INT 10h AH=0Fh: AX (AH columns, AL mode)
uint8_t BiosDisplayCombination();          // INT 10h AX=1A00h: AL (1Ah: supported)

struct EgaInformation {
    uint8_t Bh = 0;  // 0 colour, 1 mono
    uint8_t Bl = 0;  // memory size
    uint8_t Ch = 0;  // feature bits
    uint8_t Cl = 0;  // switch settings; left as passed when no EGA BIOS answers
};
EgaInformation BiosEgaInformation(EgaInformation passed);  // INT 10h AH=12h, BL=10h

// INT 10h AH=FEh, ES:DI: the multitasker's shadow buffer; a plain BIOS hands ES:DI back unchanged.
FarPointer BiosGetShadowBuffer(FarPointer buffer);
void BiosUpdateDisplay(FarPointer firstCell, uint16_t cells);  // INT 10h AH=FFh, ES:DI, CX

// BIOS data area
constexpr uint16_t BiosDataSegment = 0x0040;
constexpr uint16_t BiosDataEgaMiscInfo =
    0x0087;  // 0040:0087, bit 3 clear: EGA is the active display

// ---- BIOS keyboard services (INT 16h) ---------------------------------------------------------

uint16_t BiosReadKey();              // INT 16h AH=00h: waits, takes the key, AX = KeyCode
bool BiosKeyStatus(uint16_t& code);  // INT 16h AH=01h: false (ZF set) when no key waits

// ---- DOS: interrupt vectors (INT 21h AH=35h / AH=25h) -----------------------------------------

// A routine in the interrupt vector table: called with the interrupt flag clear, which is set
// again when it returns (IRET).
using InterruptRoutine = void (*)();

InterruptRoutine DosGetInterruptVector(uint8_t number);                // INT 21h AH=35h
void DosSetInterruptVector(uint8_t number, InterruptRoutine routine);  // INT 21h AH=25h

// ---- DOS: heap --------------------------------------------------------------------------------

// Until InstallHeapReturnsNull has run, an allocation the heap cannot supply ends the process
// with a run-time error; afterwards it returns nullptr.
void InstallHeapReturnsNull();
void* HeapAllocate(uint32_t bytes);

// ---- DOS: files in the current directory ------------------------------------------------------
// Every operation returns an I/O result: 0 for success, a DOS error code otherwise.

constexpr int16_t IoOk = 0;
constexpr int16_t IoFileNotFound = 2;
constexpr int16_t IoTooManyOpenFiles = 4;
constexpr int16_t IoAccessDenied = 5;
constexpr int16_t IoInvalidHandle = 6;
constexpr int16_t IoDiskWriteError = 29;
constexpr int16_t IoDiskReadError = 30;
constexpr int16_t IoFileExists = 80;

using FileHandle = int16_t;

// Opens an existing file for reading and writing; fails for a missing file and for one with
// the read-only attribute (no write permission bit).
int16_t FileOpenExisting(const char* name, FileHandle& handle);
// Creates, or truncates to 0; a symbolic link in the file's place is refused (IoAccessDenied),
// never written through.
int16_t FileCreate(const char* name, FileHandle& handle);
// Creates a file that does not exist yet (INT 21h AH=5Bh): IoFileExists when anything has the
// name, a link included, which is never opened.
int16_t FileCreateNew(const char* name, FileHandle& handle);
int16_t FileRead(FileHandle handle, void* buffer, uint16_t count, uint16_t& moved);
int16_t FileWrite(FileHandle handle, const void* buffer, uint16_t count, uint16_t& moved);
int16_t FileClose(FileHandle handle);
int16_t FileRename(const char* from, const char* to);  // replaces an existing target
int16_t FileDelete(const char* name);  // a symbolic link is removed itself, not its target
// The directory's advisory lock, from DirectoryLock to DirectoryUnlock, so that programs that
// replace a file of the directory through a temporary one take turns (as a network redirector
// serialises its clients' updates; DOS itself has no such call). Waits while another process
// holds it, for at most DirectoryLockWaitMillis (then IoAccessDenied); the end of the process
// lets go of it. A directory that cannot be opened to lock is used without the lock.
constexpr uint32_t DirectoryLockWaitMillis = 5000;
int16_t DirectoryLock();
void DirectoryUnlock();

// Byte streams for appending, with the caller's output buffer: bytes collect in it and it is
// written to the file when full and at close. Neither open follows a symbolic link in the
// file's place: it is refused (IoAccessDenied).
using StreamHandle = int16_t;
int16_t StreamOpenAppend(const char* name, uint8_t* buffer, uint16_t size, StreamHandle& stream);
int16_t StreamCreate(const char* name, uint8_t* buffer, uint16_t size, StreamHandle& stream);
int16_t StreamWriteByte(StreamHandle stream, uint8_t byte);
// As count StreamWriteByte calls, the first failure ending it (the bytes after it not taken).
int16_t StreamWriteBytes(StreamHandle stream, const uint8_t* bytes, uint16_t count);
// How many more bytes the buffer takes before the one that fills it and has it written: 0 when
// the next byte writes (always for a stream without a buffer, or no stream).
uint16_t StreamRoom(StreamHandle stream);
int16_t StreamFlush(StreamHandle stream);  // writes what the buffer holds
int16_t StreamClose(StreamHandle stream);  // writes what the buffer holds, then closes

// ---- DOS: console, exit chain, process end ----------------------------------------------------

// Teletype output on the screen at the BIOS cursor (CR, LF handled; scrolls at the bottom).
void ConsoleWrite(const char* text, size_t length);

// An exit step runs when the process ends in an orderly way, the last registered first; each
// step hands on by calling the step that RegisterExitStep returned when it was registered.
using ExitStep = void (*)();
ExitStep RegisterExitStep(ExitStep step);

[[noreturn]] void EndProcess(uint8_t exitCode);  // INT 21h AH=4Ch: runs the exit chain

// ---- Speaker and time -------------------------------------------------------------------------

void SpeakerOn(uint16_t frequencyHz);
void SpeakerOff();
void WaitMilliseconds(uint16_t milliseconds);  // interrupts keep coming while it waits

// INT 2Fh AX=1680h: the program has nothing to do at the moment; the machine may sleep until a
// key, a received byte or another event arrives. Returns at once when something is waiting.
void ReleaseTimeSlice();

// ---- The steady state of reception (fused passes) ----------------------------------------------
// While an unpaced COM1 is receiving and nothing else is going on, nobody outside the machine
// looks between main-loop passes, so the program may carry out a run of passes as their net
// effect (CODE-MAP, "fused passes"). The machine answers whether it is in that state and how far.

// The guard of a run of fused passes: every condition under which its passes cannot be told
// from ordinary ones, one a row, each named by what breaks it. The machine tests its own
// (SteadyMachineCondition), the driver and the main loop theirs; a run also ends before the
// service pass and before the line's last byte (SteadyReception), and after any step that used
// the machine beyond the screen (SteadyPassesRemaining is 0 then).
enum class FusionCondition : uint8_t {
    Holds,
    // the machine's
    SwitchedOff,         // MachineConfig::Fusion is off
    Com1Paced,           // COM1's bytes arrive at the line's pace
    Com1NotSteady,       // IER not receive-only, OUT2 clear, loopback, DLAB set, RBR full, LSR
    Com2Unpaced,         // COM2 takes bytes at status calls too
    KeyWaiting,          // a key in the BIOS buffer or coming
    EventDue,            // a timed event of the machine is due
    ShadowBuffer,        // a multitasker's shadow buffer
    InterruptsOff,       // the CPU's interrupt flag is clear
    PicBusy,             // IRQ4 masked, raised, or any request or interrupt in service
    VectorNotTheDriver,  // IRQ4's vector is not the driver's receive handler
    // the driver's (serial/receive.cpp)
    PortClosed,       // the driver does not receive
    RingNotEmpty,     // bytes wait in the receive ring
    XoffOutstanding,  // the host was sent XOFF
    // the main loop's (control/main_loop.cpp)
    RetraceWait,  // a retrace wait before every cell
};
// What a broken condition says, for the checks of a run.
const char* FusionConditionText(FusionCondition condition);
// The machine's conditions, in the order of the list: Holds, or the first one broken.
FusionCondition SteadyMachineCondition(InterruptRoutine handler);

// The next main-loop passes that would each be a keyboard status call finding no key, taking one
// byte from COM1's line and delivering its interrupt to `handler` (which stores it and ends the
// interrupt), with no call to the machine's owner and no other event among them: their count
// (at most max; 0 when the machine is not in that state), their bytes copied to `to` in order.
uint16_t SteadyReception(InterruptRoutine handler, uint8_t* to, uint16_t max);
// The machine's side of the next `passes` of those passes, as that many ordinary passes leave
// it: the status calls counted, the bytes through the receiver buffer register, their interrupts
// delivered and ended. False, with nothing done, for more passes than SteadyPassesRemaining.
bool SteadyPasses(uint16_t passes);
// What is left of the last answer: 0 once anything besides the screen has used the machine since
// the question (a port, a key, a wait, the speaker, a file written, the owner), so that a step
// that uses the machine ends the run by doing so.
uint16_t SteadyPassesRemaining();
// The checks of a run (MORDAK_RUN_CHECKS builds): says what did not hold and stops the process.
[[noreturn]] void FusionCheckFailed(const char* what, const uint8_t* bytes, uint16_t count);
