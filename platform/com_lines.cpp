// The COM lines behind the UARTs: the queue of far-end bytes, the bytes sent, and the pacing.
//
// Unpaced (no cable): the UART takes at most one queued byte per keyboard status call, and only
// when its receiver buffer is empty; transmitted bytes are sent at once. Paced (a cable): one
// byte arrives per character time of the programmed speed and format, counted from when it was
// queued or from when the previous byte arrived, whichever is later; a transmitted byte keeps
// the holding register busy for one character time. A paced byte arriving while the receiver
// buffer is full overruns it in virtual time; in real time it waits until the buffer is read.
// What the UART transmits waits in the line's buffer of LineSentLimit bytes until the owner
// takes it; a byte transmitted while the buffer is full is lost and counted, as on a line whose
// far end does not take what is sent, so a host that never reads cannot make it grow; XON and
// XOFF are kept even then (LineTransmitted).
#include <algorithm>
#include <cstring>

#include "platform/devices.h"

using namespace vpc;

namespace {

Uart& Line(uint8_t com)
{
    return Uarts[(com - 1) & 1];
}

void ScheduleReceive(Uart& uart)
{
    uart.ReceiveDueMicros = (uart.Present && uart.Paced && !uart.Receive.Empty())
                                ? uart.ReceiveFromMicros + uart.CharacterMicros
                                : Never;
    RecomputeNextEvent();
}
}  // namespace

namespace vpc {

uint8_t ByteQueue::Take()
{
    uint8_t byte = Bytes[Head++];
    if (Head == Tail) Clear();
    return byte;
}

uint8_t ByteQueue::Take(size_t count)
{
    Head += count - 1;
    return Take();
}

void ByteQueue::Put(const uint8_t* from, size_t count)
{
    if (Head > 0 && Head >= Tail / 2) {
        Bytes.erase(Bytes.begin(), Bytes.begin() + static_cast<std::ptrdiff_t>(Head));
        Head = 0;
    }
    Bytes.insert(Bytes.end(), from, from + count);
    Tail = Bytes.size();
}

size_t ByteQueue::TakeInto(uint8_t* to, size_t max)
{
    size_t count = std::min(max, Size());
    if (count) std::memcpy(to, Bytes.data() + Head, count);
    Head += count;
    if (Head == Tail) Clear();
    return count;
}

void ByteQueue::Clear()
{
    Bytes.clear();
    Head = Tail = 0;
}

// Start bit, data bits, parity bit and stop bits (1.5 with five data bits) at 115200/divisor
// bit/s, rounded up to whole microseconds. A divisor of 0 counts as 65536. A cable with a speed
// of its own (MachineConfig::LineBaud) times its characters at that speed, rounded down (at
// least 1 us), so that the machine never holds back what the line brings.
void RecomputeLineTimes(Uart& uart)
{
    uint64_t divisor = static_cast<uint64_t>(uart.Dlm << 8 | uart.Dll);
    if (divisor == 0) divisor = 65536;
    uint64_t dataBits = 5 + (uart.Lcr & LcrWordLengthMask);
    uart.WordMask = static_cast<uint8_t>(0xFF >> (8 - dataBits));  // a line carries only these
    uint64_t halfBits = 2 * (1 + dataBits + ((uart.Lcr & LcrParityEnable) ? 1 : 0));
    if (uart.Lcr & LcrTwoStopBits) {
        halfBits += dataBits == 5 ? 3 : 4;
    } else {
        halfBits += 2;
    }
    const uint64_t lineBaud = Config.LineBaud[(uart.Com - 1) & 1];
    if (lineBaud != 0) {
        uart.CharacterMicros = std::max<uint64_t>(1, halfBits * 1000000 / (2 * lineBaud));
    } else {
        uint64_t denominator = 2 * UartClockHz;
        uart.CharacterMicros = (halfBits * divisor * 1000000 + denominator - 1) / denominator;
    }
    if (uart.ReceiveDueMicros != Never) ScheduleReceive(uart);
}

void TakeUnpacedByte(Uart& uart)
{
    if (!uart.Unpaced || UartReceiverFull(uart) || UartInLoopback(uart)) return;
    if (uart.Receive.Empty() && Hooks.NeedLineInput) Hooks.NeedLineInput(uart.Com);
    if (!uart.Receive.Empty()) UartReceive(uart, uart.Receive.Take());
}

// XON and XOFF are never lost with the data: past the limit up to FlowControlReserve of them
// still wait (only they are kept there), and beyond that the newest takes the place of the last
// one kept, so that the far end learns the state the UART sent last.
void LineTransmitted(Uart& uart, uint8_t byte)
{
    const bool flowControl = byte == Xon || byte == Xoff;
    if (flowControl) uart.FlowControlSent = byte;
    if (uart.Sent.Size() < LineSentLimit ||
        (flowControl && uart.Sent.Size() < LineSentLimit + FlowControlReserve)) {
        uart.Sent.Put(&byte, 1);
    } else if (flowControl) {
        uart.Sent.Bytes.back() = byte;
        ++uart.SentDropped;
    } else {
        ++uart.SentDropped;
    }
}

bool LineWantsInput(const Uart& uart)
{
    return uart.Present && uart.Receive.Empty() && (uart.Paced || !UartReceiverFull(uart));
}

bool LineHasTakeableByte(const Uart& uart)
{
    return uart.Present && !uart.Paced && !uart.Receive.Empty() && !UartReceiverFull(uart) &&
           !UartInLoopback(uart);
}

void RunLineEvents(Uart& uart)
{
    if (uart.TransmitDoneMicros <= NowMicros) UartTransmitDone(uart);
    if (uart.ReceiveDueMicros <= NowMicros && Config.RealTime && UartReceiverFull(uart) &&
        !UartInLoopback(uart)) {
        // In real time a program that has not read the last byte when the next falls due is
        // late because the host was (it slept past the deadline or was drawing), not the
        // program: the byte waits until the last one is read instead of overrunning it.
        uart.ReceiveDueMicros = Never;
        uart.ReceiveHeld = true;
    } else if (uart.ReceiveDueMicros <= NowMicros) {
        uint8_t byte = uart.Receive.Take();
        uart.LastTakenMicros = uart.ReceiveDueMicros;
        uart.ReceiveFromMicros = uart.ReceiveDueMicros;
        // In loopback the receiver is disconnected from the line: the byte is lost.
        if (!UartInLoopback(uart)) UartReceive(uart, byte);
        if (uart.Receive.Empty() && Hooks.NeedLineInput) Hooks.NeedLineInput(uart.Com);
        ScheduleReceive(uart);
    }
    RecomputeNextEvent();
}

void ReceiverBufferRead(Uart& uart)
{
    if (!uart.ReceiveHeld) return;
    uart.ReceiveHeld = false;
    uart.ReceiveFromMicros =
        NowMicros > uart.CharacterMicros ? NowMicros - uart.CharacterMicros : 0;
    ScheduleReceive(uart);
}

}  // namespace vpc

void LineDeliver(uint8_t com, const uint8_t* bytes, size_t count)
{
    EndSteadyRun();
    if (count == 0) return;
    Uart& uart = Line(com);
    bool wasEmpty = uart.Receive.Empty();
    uart.Receive.Put(bytes, count);
    if (uart.Paced && wasEmpty) {
        uart.ReceiveFromMicros = std::max(MachineMicros(), uart.LastTakenMicros);
        ScheduleReceive(uart);
    }
}

size_t LineQueued(uint8_t com)
{
    return Line(com).Receive.Size();
}

size_t LineTakeSent(uint8_t com, uint8_t* to, size_t max)
{
    return Line(com).Sent.TakeInto(to, max);
}

size_t LineSentWaiting(uint8_t com)
{
    return Line(com).Sent.Size();
}

uint64_t LineSentDropped(uint8_t com)
{
    return Line(com).SentDropped;
}

uint8_t LineFlowControlSent(uint8_t com)
{
    return Line(com).FlowControlSent;
}

uint64_t CharacterTimeMicros(uint8_t com)
{
    return Line(com).CharacterMicros;
}
