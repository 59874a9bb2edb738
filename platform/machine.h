// The virtual PC as its owners see it: power-on, the wiring of its COM lines, keyboard and
// monitor to the outside (host/ in a real run, headless/ for tools, fuzz targets and tests),
// machine time and the read-backs an owner needs to show the machine. The program never
// includes this header; the tests' own controls (fault injection, PIC inspection) are in
// machine_testing.h, which host/ never includes. The machine keeps no records of its own: an
// owner that wants the tones or the display updates takes them through the hooks.
//
// Interrupt model: an interrupt flag, the 8259's mask, request and in-service bits, and the
// interrupt vector table. A device raises its IRQ line; a pending, unmasked IRQ with no IRQ of
// equal or higher priority in service is delivered at an interrupt window: the end of any
// platform call made with the flag set, EnableInterrupts itself, and inside the machine's waits.
// Its vector's routine is called with the flag clear; the flag is set again when it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

enum class AdapterKind : uint8_t { Vga, Ega, Cga, Mda };

// The adapter named on a command line (vga, ega, cga, mda); false for any other name.
inline bool AdapterNamed(std::string_view name, AdapterKind& kind)
{
    if (name == "vga")
        kind = AdapterKind::Vga;
    else if (name == "ega")
        kind = AdapterKind::Ega;
    else if (name == "cga")
        kind = AdapterKind::Cga;
    else if (name == "mda")
        kind = AdapterKind::Mda;
    else
        return false;
    return true;
}

struct MachineConfig {
    AdapterKind Adapter = AdapterKind::Vga;
    // The mode the DOS prompt left: 3 (80x25 colour), 7 (MDA, forced with Mda), 1 (40x25),
    // or a graphics mode (4, 6, 13h ...), which the program switches back to 3.
    uint8_t VideoMode = 3;
    uint8_t ScreenAttribute = 0x07;  // every cell of the initial screen
    uint8_t CursorRow = 24;          // the BIOS cursor as the prompt left it
    uint8_t CursorColumn = 0;
    bool ComPresent[2] = {true, false};  // COM1, COM2: an absent UART reads FFh everywhere
    bool Paced[2] = {false, false};      // bytes arrive at the programmed line speed
    // A paced line whose cable runs at a speed of its own (bit/s; the host's setting of the
    // line), whatever the divisor latch says; 0: the divisor's speed. The word format still
    // follows the line control register.
    uint32_t LineBaud[2] = {0, 0};
    bool RealTime = false;        // machine time follows MachineHooks::RealTimeMicros
    std::string Directory = ".";  // where the DOS file services keep their files
    // The append streams (the log) write nowhere: they open and take their bytes as a file
    // would, and no file is made or grows (mordak-replay, whose log nobody reads).
    bool DiscardStreams = false;
    // Main-loop passes in the steady state of an unpaced COM1 are carried out as their net
    // effect (CODE-MAP, "fused passes"); off, every pass runs step by step. Nothing the owner can
    // see differs between the two.
    bool Fusion = true;
};

// The owners' switch for Fusion, the same for mordak and the tools: MORDAK_FUSION=off (or
// 0) in the environment runs every pass step by step, for a user who suspects the fast path, to
// compare the two or to measure what fusion gains. Unset, or any other value: fused.
bool FusionFromEnvironment();

// How the machine reaches its owner. Every hook may be left empty.
struct MachineHooks {
    // Microseconds of real time; used only with MachineConfig::RealTime.
    uint64_t (*RealTimeMicros)() = nullptr;
    // Nothing is due before `untilMicros` (UINT64_MAX: nothing at all until an outside event):
    // sleep until then or until a key or line input arrives. In virtual time the machine moves
    // its own clock to finite deadlines and calls Block only for UINT64_MAX.
    // It is called from the idle waits (BiosReadKey with no key, ReleaseTimeSlice with nothing
    // to take) and, in real time, from WaitMilliseconds. Block may return early at any time: the
    // machine looks again and blocks again when still nothing is there.
    void (*Block)(uint64_t untilMicros) = nullptr;
    // Called every ServiceInterval keyboard status calls and before every Block, and in real
    // time once a millisecond while the program polls a status port: move keys, line bytes and
    // the picture between the machine and the outside.
    void (*Service)() = nullptr;
    // The receive queue of a COM line (1 or 2) is empty while the UART could take a byte: an
    // unpaced line's at a keyboard status call or an idle wait while its receiver buffer is
    // empty; a paced line's when its last queued byte arrived, at the start of a wait and in the
    // idle waits. The owner may LineDeliver bytes from inside the call.
    void (*NeedLineInput)(uint8_t com) = nullptr;
    // The divisor latch, line control or modem control register of a COM line changed.
    void (*LineProgrammed)(uint8_t com) = nullptr;
    // A register of a COM port that has no UART (its line is none) was written: the program is
    // using a port that nothing is wired to.
    void (*AbsentUartWritten)(uint8_t com) = nullptr;
    // The speaker changed: a tone of frequencyHz, or 0 for off (only after a tone).
    void (*SpeakerChanged)(uint16_t frequencyHz) = nullptr;
    // INT 10h AH=FFh was called: a multitasker's shadow cells from firstCell on are to be shown
    // (called also where no multitasker runs, which then changes nothing).
    void (*DisplayUpdated)(FarPointer firstCell, uint16_t cells) = nullptr;
    // The run-time library's final exit step: the process ends with this code. Must not return.
    void (*ProcessEnded)(uint8_t exitCode) = nullptr;
};

constexpr uint32_t ServiceInterval = 1024;

// Every device to its power-on state, the memory and tables cleared, the initial screen drawn.
void PowerOn(const MachineConfig& config, const MachineHooks& hooks);

// ---- Machine time -----------------------------------------------------------------------------

uint64_t MachineMicros();
// Virtual time only: moves the clock forward (never back), delivering what falls due on the way.
void AdvanceMachineTime(uint64_t toMicros);

// ---- COM lines (com = 1 or 2) -----------------------------------------------------------------

// Bytes sent by the far end, queued for the UART to receive. Unpaced, the UART takes at most one
// per keyboard status call, and only while its receiver buffer is empty. Paced, one arrives a
// character time after it was queued or after the previous one arrived, whichever is later,
// whether or not the receiver buffer was read (it then overruns).
void LineDeliver(uint8_t com, const uint8_t* bytes, size_t count);
size_t LineQueued(uint8_t com);
// Bytes the UART has transmitted since the last take, oldest first. At most LineSentLimit wait
// in the line's buffer; a byte transmitted while it is full is lost and counted in
// LineSentDropped, as on a line whose far end does not take what is sent. XON and XOFF are not
// lost with the data: up to FlowControlReserve of them wait past the limit, and beyond that the
// newest replaces the last one kept.
constexpr size_t LineSentLimit = 64 * 1024;
constexpr size_t FlowControlReserve = 64;
size_t LineTakeSent(uint8_t com, uint8_t* to, size_t max);
size_t LineSentWaiting(uint8_t com);
uint64_t LineSentDropped(uint8_t com);
// The last XON or XOFF the UART transmitted (0 before the first), known as it is transmitted,
// however much waits in the line's buffer before it.
uint8_t LineFlowControlSent(uint8_t com);

struct UartRegisters {
    bool Present = false;
    uint16_t Divisor = 0;         // divisor latch (DLM:DLL)
    uint8_t InterruptEnable = 0;  // IER
    uint8_t LineControl = 0;      // LCR
    uint8_t ModemControl = 0;     // MCR
    uint8_t LineStatus = 0;       // LSR
    uint8_t ReceiverBuffer = 0;   // RBR: the last byte received
    uint32_t Overruns = 0;        // bytes lost in the receive buffer register
};
UartRegisters InspectUart(uint8_t com);
// One character time in microseconds for the line's programmed speed and format.
uint64_t CharacterTimeMicros(uint8_t com);

// ---- Keyboard ---------------------------------------------------------------------------------

constexpr size_t BiosKeyboardBufferKeys = 15;
bool KeyboardPush(uint16_t keyCode);  // false when the BIOS buffer is full
size_t KeyboardWaiting();

// ---- Video ------------------------------------------------------------------------------------

struct DisplayState {
    uint8_t Mode = 3;
    uint8_t Columns = 80;
    uint16_t Segment = 0xB800;  // the displayed buffer (page 0)
    uint8_t CursorRow = 0;      // BIOS cursor; row 25 is below the screen
    uint8_t CursorColumn = 0;
    bool PictureOn = true;  // CGA mode control 3D8h bit 3
};
DisplayState InspectDisplay();
// The memory the monitor shows: 25 rows of DisplayState::Columns cells of two bytes.
const uint8_t* DisplayMemory();
// Any segment's memory (B800h, B000h, a shadow segment, 0040h); size 0 when there is none.
uint8_t* SegmentMemory(uint16_t segment, size_t& size);

// A multitasker's shadow buffer: INT 10h AH=FEh returns segment:offset instead of the real
// buffer, and cells reach the display only through INT 10h AH=FFh.
void EnableShadowBuffer(uint16_t segment, uint16_t offset);

// ---- DOS files ----------------------------------------------------------------------------------

// What the DOS streams' writes left behind them, written to the files now. The machine does it
// itself whenever it goes idle, at a stream's flush and close, and at the process's end.
void WriteOutFiles();

// ---- Speaker, console, process ----------------------------------------------------------------

const std::string& ConsoleText();  // everything written with ConsoleWrite
// The run-time library's end for memory it cannot supply: "Run-time error: out of heap memory"
// on the console and exit code 8, through the exit chain. HeapAllocate ends so before
// InstallHeapReturnsNull; the owner's own allocations (host/) end so too.
[[noreturn]] void HeapExhausted();
bool ProcessHasEnded();
uint8_t ProcessExitCode();
