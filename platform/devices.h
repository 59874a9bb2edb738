// What the devices of the virtual PC share among themselves, inside platform/ only: the
// configuration and hooks of the current power-on, machine time and its events, the interrupt
// window, the PIC's input lines, the UARTs' state and the video page the BIOS works on.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/fast_path.h"
#include "platform/machine.h"
#include "platform/machine_testing.h"

// Everything here is internal to the machine; the namespace keeps it apart from the program's
// names.
namespace vpc {

// ---- Power-on configuration (power_on.cpp) -----------------------------------------------------

extern MachineConfig Config;
extern MachineHooks Hooks;

// ---- Interrupts (interrupts.cpp, pic_8259.cpp) -------------------------------------------------

// InterruptPending, CpuInterruptFlag, PicRequestReady, InterruptWindow and
// UpdateInterruptPending are in fast_path.h, beside the per-byte calls they serve.
extern uint32_t InterruptsDelivered;  // counts deliveries; an idle wait ends when it moves

void ResetInterrupts();
InterruptRoutine VectorRoutine(uint8_t vector);  // the routine the vector table holds

// The 8259: its input lines, the request it would deliver now, and its registers.
void PicSetLine(uint8_t irq, bool level);
uint8_t PicAcknowledge();  // INTA: the next request from IRR to ISR, and its vector
uint8_t PicRead(uint16_t port);
void PicWrite(uint16_t port, uint8_t value);
void PicNonSpecificEndOfInterrupt();  // PicWrite(20h, 20h)
// The IRQ is unmasked, its line low, and nothing is requested or in service anywhere: a rising
// edge on it would be delivered at the next window and leave the PIC as it was after its EOI.
bool PicQuietFor(uint8_t irq);
uint8_t PicVectorOf(uint8_t irq);
void ResetPic();

// ---- Machine time and events (clock.cpp) -------------------------------------------------------

constexpr uint64_t Never = UINT64_MAX;
extern uint64_t NowMicros;
extern uint64_t NextEventMicros;  // the earliest device event (Never when none)

void AdvanceTo(uint64_t toMicros);  // runs the events on the way, with interrupt windows
void PollingStep();                 // one status-port read: 1 us of virtual time, or the clock
void RecomputeNextEvent();
void ResetClock();

// One step of an idle wait: give the owner a chance (Service, line input), then move time to the
// next event, or block when nothing is due. `ready` is tested again before blocking.
void FeedLines();
void PassTime();
template <typename Ready>
void IdleUntil(Ready ready)
{
    while (!ready()) {
        if (Hooks.Service) Hooks.Service();
        FeedLines();
        if (ready()) break;
        PassTime();
    }
}

// ---- UARTs (uart_8250.cpp, com_lines.cpp) ------------------------------------------------------

// A byte queue with a read index; compacted when the read index passes the middle. Tail mirrors
// Bytes.size(), so that the per-byte tests read two indexes and no vector.
struct ByteQueue {
    std::vector<uint8_t> Bytes;
    size_t Head = 0;
    size_t Tail = 0;
    size_t Size() const { return Tail - Head; }
    bool Empty() const { return Head == Tail; }
    uint8_t Take();
    uint8_t Take(size_t count);  // count (1 to Size()) bytes at once; returns the last of them
    void Put(const uint8_t* from, size_t count);
    size_t TakeInto(uint8_t* to, size_t max);
    void Clear();
};

struct Uart {
    uint8_t Com = 1;  // 1 or 2
    uint8_t Irq = 4;
    bool Present = false;
    bool Paced = false;
    bool Unpaced = false;  // present without pacing: takes its bytes at keyboard status calls
    // Registers, datasheet names.
    uint8_t Rbr = 0;             // receiver buffer
    uint8_t Thr = 0;             // transmitter holding (paced: the byte being sent)
    uint8_t Ier = 0;             // interrupt enable
    uint8_t Lcr = 0;             // line control
    uint8_t Mcr = 0;             // modem control
    uint8_t Lsr = 0;             // line status
    uint8_t Scr = 0;             // scratch
    uint8_t Dll = 0;             // divisor latch, low byte
    uint8_t Dlm = 0;             // divisor latch, high byte
    bool ThreInterrupt = false;  // THRE interrupt pending until IIR read or THR written
    uint8_t WordMask = 0xFF;     // the data bits of LCR's word length (5 to 8), from LCR
    uint32_t Overruns = 0;
    // The line.
    uint64_t SentDropped = 0;     // transmitted while the line's buffer was full: lost
    uint8_t FlowControlSent = 0;  // the last XON or XOFF transmitted, 0 before the first
    ByteQueue Receive;            // far-end bytes not yet in the receiver
    ByteQueue Sent;               // bytes transmitted, not yet taken by the owner
    uint64_t CharacterMicros = 0;
    uint64_t ReceiveFromMicros = 0;  // paced: the next byte is due a character time after this
    uint64_t LastTakenMicros = 0;
    uint64_t ReceiveDueMicros = Never;
    uint64_t TransmitDoneMicros = Never;
    bool ReceiveHeld = false;  // real time: a due byte waits for the last one to be read
};

extern Uart Uarts[2];  // COM1, COM2

uint8_t UartRead(Uart& uart, uint8_t reg);
uint8_t UartReadData(Uart& uart);  // the data register: RBR, or DLL with DLAB set
void UartWrite(Uart& uart, uint8_t reg, uint8_t value);
void UartReceive(Uart& uart, uint8_t byte);  // a byte enters the receiver buffer register
void UartTransmitDone(Uart& uart);
bool UartReceiverFull(const Uart& uart);
// Receiving byte by byte on the received-data interrupt alone: IER receive-only, OUT2 set, no
// loopback, DLAB clear, the receiver empty and no line status waiting.
bool UartReceivesSteadily(const Uart& uart);
bool UartInLoopback(const Uart& uart);
void ResetUart(Uart& uart, uint8_t com, bool present, bool paced);

// The line side: pacing and the owner's queues.
void RecomputeLineTimes(Uart& uart);
void TakeUnpacedByte(Uart& uart);                // one keyboard status call's worth
void LineTransmitted(Uart& uart, uint8_t byte);  // into the line's buffer, or lost when full
bool LineWantsInput(const Uart& uart);
bool LineHasTakeableByte(const Uart& uart);
void RunLineEvents(Uart& uart);
void ReceiverBufferRead(Uart& uart);  // RBR was read: a held paced byte falls due now

// ---- CGA registers (cga.cpp) -------------------------------------------------------------------

bool CgaPortsPresent();
uint8_t CgaRead(uint16_t port);
void CgaWrite(uint16_t port, uint8_t value);
void ResetCga();
void CgaPictureOn();  // the BIOS mode set writes the mode control with video enabled
bool CgaPictureIsOn();

// ---- Memory and the BIOS page (memory.cpp, bios_video.cpp) -------------------------------------

constexpr size_t MonoMemoryBytes = 4096;

void ResetMemory();
void ResetShadow();
bool ShadowActive();
uint8_t* ShadowMemory(size_t& size);  // from the shadow buffer's offset to its segment's end

void ResetVideo();
// The cells the BIOS text services work on (the shadow buffer when one is in use) and their
// size in bytes.
uint8_t* BiosPage(size_t& size);
uint8_t BiosColumns();
uint8_t CursorRowNow();
uint8_t CursorColumnNow();
void MoveCursor(uint8_t row, uint8_t column);
void ScrollWindow(bool up, uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                  uint8_t bottom, uint8_t right);
void TeletypeCell(uint8_t character);  // the character at the cursor, its attribute kept
uint8_t AttributeAtCursor();

// ---- The rest -----------------------------------------------------------------------------------

void ResetKeyboard();
bool KeyWaiting();
extern uint32_t StatusCalls;  // keyboard status calls since the owner was last serviced

// ---- Fused passes (steady_reception.cpp) --------------------------------------------------------

// The passes still granted by the last SteadyReception. Every use of the machine other than the
// screen and the log ends the run: the services that could change what the answer rested on
// (ports, keys, vectors, time, the speaker, the owner's controls) call EndSteadyRun.
extern uint16_t SteadyPassesLeft;
inline void EndSteadyRun()
{
    SteadyPassesLeft = 0;
}
void ResetSteadyReception();
void ResetFiles();
void ResetProcess();
void ResetSpeaker();
void ResetConsole();

}  // namespace vpc
