// A serial device as a COM line: opened exclusively, in raw mode, programmed from the UART each
// time the program writes its divisor latch, line control or modem control register. A device
// that goes away (a USB adapter pulled) leaves the line silent; the same path is tried again
// every second and, when it is back, opened and programmed again. At the end the device gets its
// own settings back, except the modem lines, which stay as the program left them.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "host/event_pump.h"
#include "host/lines/lines.h"
#include "platform/pc_hardware.h"

namespace {

bool SameFormat(const SerialSettings& a, const SerialSettings& b)
{
    return a.Baud == b.Baud && a.DataBits == b.DataBits && a.Parity == b.Parity &&
           a.StopBits == b.StopBits;
}

// Raw mode at the speed the device has (or the line's host speed), the modem lines as they
// are: the program has not programmed the UART yet. A kept port is put in raw mode only.
bool StartRaw(int fd, const LineOption& wiring, DeviceLineState& device)
{
    device.Programmed = false;
    if (wiring.Speed == HostSpeed::Keep) {
        ApplyRawKeepingFormat(fd);
        device.AppliedBaud = DeviceBaud(fd);
        return true;
    }
    SerialSettings keep;
    keep.Baud = 0;
    ApplyLineFormat(fd, keep, device.AppliedBaud);
    return wiring.Speed != HostSpeed::Given || ApplyExactSpeed(fd, wiring.Baud, device.AppliedBaud);
}

// The terminal device behind a descriptor (TIOCGDEV sees through /dev/tty), 0 when unknown.
dev_t TerminalDevice(int fd)
{
    unsigned int device = 0;
    if (ioctl(fd, TIOCGDEV, &device) == 0) return static_cast<dev_t>(device);
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) ? info.st_rdev : 0;
}

bool IsUsersTerminal(int fd)
{
    dev_t device = TerminalDevice(fd);
    if (device == 0) return false;
    for (int own : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (isatty(own) && TerminalDevice(own) == device) return true;
    }
    return false;
}

}  // namespace

int OpenDeviceExclusive(const std::string& path, DeviceOpenResult& result)
{
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        switch (errno) {
            case ENOENT:
            case ENODEV:
            case ENXIO: result = DeviceOpenResult::Missing; break;
            case EBUSY: result = DeviceOpenResult::Busy; break;  // another program's TIOCEXCL
            case EACCES:
            case EPERM: result = DeviceOpenResult::Denied; break;
            default: result = DeviceOpenResult::Failed; break;
        }
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
        close(fd);
        result = DeviceOpenResult::NotCharacterDevice;
        return -1;
    }
    if (!isatty(fd)) {
        close(fd);
        result = DeviceOpenResult::NotSerial;
        return -1;
    }
    // The user's own terminal (by any name, /dev/tty included) is MORDAK's screen and keyboard:
    // programming it as a line would take it from under the monitor. Checked before the lock.
    if (IsUsersTerminal(fd)) {
        close(fd);
        result = DeviceOpenResult::UsersTerminal;
        return -1;
    }
    // flock keeps out a second MORDAK (also as root, whom TIOCEXCL does not stop); TIOCEXCL
    // keeps out other programs that open the device after us.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        result = DeviceOpenResult::Busy;
        return -1;
    }
    ioctl(fd, TIOCEXCL);
    result = DeviceOpenResult::Ok;
    return fd;
}

const char* DeviceOpenText(DeviceOpenResult result)
{
    switch (result) {
        case DeviceOpenResult::Ok: return "opened";
        case DeviceOpenResult::Missing: return "no such device";
        case DeviceOpenResult::NotCharacterDevice: return "not a character device";
        case DeviceOpenResult::NotSerial: return "not a serial device (it has no line settings)";
        case DeviceOpenResult::Busy: return "device busy (another program has it open)";
        case DeviceOpenResult::Denied: return "permission denied";
        case DeviceOpenResult::UsersTerminal:
            return "this is the terminal MORDAK runs in (its screen and keyboard), not a line";
        case DeviceOpenResult::Failed: break;
    }
    return "cannot be opened";
}

namespace {

void CloseDevice(uint8_t com, HostLine& line);

bool OpenDevice(uint8_t com, HostLine& line, std::string& message)
{
    DeviceOpenResult result = DeviceOpenResult::Failed;
    int fd = OpenDeviceExclusive(line.Wiring.Target, result);
    if (fd < 0) {
        message = DeviceOpenText(result);
        return false;
    }
    SaveDeviceTermios(fd, line.Device.Original);
    line.Fd = fd;
    if (!StartRaw(fd, line.Wiring, line.Device)) {
        message = "the device does not take " + std::to_string(line.Wiring.Baud) +
                  " bit/s (it runs at " + std::to_string(line.Device.AppliedBaud) + ")";
        CloseDevice(com, line);
        return false;
    }
    // A kept device's speed, for the machine's pacing.
    if (line.Wiring.Speed == HostSpeed::Keep) line.Wiring.Baud = line.Device.AppliedBaud;
    return true;
}

// Programs the device from the UART's registers when they ask for something new: a line with
// a host speed takes that speed and the UART's format; a kept port only the break.
void ProgramDevice(uint8_t com, HostLine& line)
{
    if (line.Fd < 0) return;
    DeviceLineState& device = line.Device;
    UartRegisters uart = InspectUart(com);
    SerialSettings wanted = SerialSettingsFor(uart);
    if (line.Wiring.Speed == HostSpeed::Keep) {
        if (wanted.Break != device.Applied.Break) {
            ioctl(line.Fd, wanted.Break ? TIOCSBRK : TIOCCBRK);
            device.Applied.Break = wanted.Break;
        }
        return;
    }
    if (line.Wiring.Speed == HostSpeed::Given) wanted.Baud = line.Wiring.Baud;
    // While DLAB is set the program is between the two bytes of a new divisor: the speed and
    // format are taken up when it clears DLAB again, so the device never runs at a half-written
    // divisor.
    bool formatDue = !(uart.LineControl & LcrDivisorLatchAccess) &&
                     (!device.Programmed || !SameFormat(wanted, device.Applied));
    if (formatDue) {
        SerialSettings format = wanted;
        if (format.Baud == 0) format.Baud = device.Applied.Baud;  // divisor 0: keep the speed
        ApplyLineFormat(line.Fd, format, device.AppliedBaud);
        device.Applied.Baud = format.Baud;
        device.Applied.DataBits = format.DataBits;
        device.Applied.Parity = format.Parity;
        device.Applied.StopBits = format.StopBits;
    }
    if (!device.Programmed || wanted.Dtr != device.Applied.Dtr ||
        wanted.Rts != device.Applied.Rts) {
        ApplyModemLines(line.Fd, wanted);
        device.Applied.Dtr = wanted.Dtr;
        device.Applied.Rts = wanted.Rts;
    }
    if (!device.Programmed || wanted.Break != device.Applied.Break) {
        ioctl(line.Fd, wanted.Break ? TIOCSBRK : TIOCCBRK);
        device.Applied.Break = wanted.Break;
    }
    device.Programmed = true;
}

// Everything from the UART as it stands, after the device came back.
void ProgramAll(uint8_t com, HostLine& line)
{
    StartRaw(line.Fd, line.Wiring, line.Device);
    ProgramDevice(com, line);
}

// The device went away: the line is silent, and the device is tried again every second.
void EndDevice(uint8_t com, HostLine& line)
{
    if (line.Fd >= 0) close(line.Fd);
    line.Fd = -1;
    line.Lost = true;
    line.RetryMicros = HostMicros() + DeviceRetryMicros;
    line.Device.Programmed = false;
    ShowLineState(com, "the device is gone");
}

void RetryDevice(uint8_t com, HostLine& line, uint64_t nowMicros)
{
    DeviceOpenResult result = DeviceOpenResult::Failed;
    int fd = OpenDeviceExclusive(line.Wiring.Target, result);
    if (fd < 0) {
        line.RetryMicros = nowMicros + DeviceRetryMicros;
        return;
    }
    line.Fd = fd;
    line.Lost = false;
    ProgramAll(com, line);
    ShowLineState(com, nullptr);
}

// A short break is the driver's own (tcsendbreak: a quarter of a second); a longer one is set
// and cleared here, after what was sent before it has gone out. The UART's own break (LCR bit 6)
// is what the device is left with.
bool BreakDevice(uint8_t /*com*/, HostLine& line, uint32_t millis, std::string& message)
{
    if (millis <= 500) {
        if (tcsendbreak(line.Fd, 0) == 0) return true;
    } else {
        tcdrain(line.Fd);
        if (ioctl(line.Fd, TIOCSBRK) == 0) {
            const timespec wait{static_cast<time_t>(millis / 1000),
                                static_cast<long>(millis % 1000) * 1'000'000L};
            nanosleep(&wait, nullptr);
            if (!line.Device.Applied.Break) ioctl(line.Fd, TIOCCBRK);
            return true;
        }
    }
    message = std::string("the device refused the break: ") + std::strerror(errno);
    return false;
}

void CloseDevice(uint8_t /*com*/, HostLine& line)
{
    if (line.Fd < 0) return;
    RestoreDeviceTermios(line.Fd, line.Device.Original, line.Wiring.Speed == HostSpeed::Keep);
    ioctl(line.Fd, TIOCNXCL);
    close(line.Fd);
    line.Fd = -1;
}

}  // namespace

const LineOperations DeviceLineOperations = {
    .Open = OpenDevice,
    .End = EndDevice,
    .Program = ProgramDevice,
    .Retry = RetryDevice,
    .Close = CloseDevice,
    .Break = BreakDevice,
};
