// The 8250's registers as a serial device's settings: the divisor latch as the line speed, the
// line control register as data bits, parity, stop bits and break, the modem control register
// as DTR and RTS. The device is programmed through termios2 (TCGETS2/TCSETS2), which takes any
// speed: the thirteen standard ones of the UART's table as Bnnn, 2000 bit/s (and any other
// divisor) as BOTHER; a host speed of the line's own (115200 to 4000000 as Bnnn, any other as
// BOTHER) exactly as given.
#include <asm/termbits.h>
#include <errno.h>
#include <sys/ioctl.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "host/lines/com_lines.h"
#include "platform/pc_hardware.h"

namespace {

struct StandardSpeed {
    uint32_t Baud;
    tcflag_t Code;
};
constexpr std::array<StandardSpeed, 31> StandardSpeeds = {
    {{50, B50},           {75, B75},           {110, B110},         {134, B134},
     {150, B150},         {200, B200},         {300, B300},         {600, B600},
     {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
     {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
     {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
     {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
     {3500000, B3500000}, {4000000, B4000000}}};

tcflag_t StandardCode(uint32_t baud)
{
    for (const StandardSpeed& s : StandardSpeeds) {
        if (s.Baud == baud) return s.Code;
    }
    return 0;
}

bool SpeedClose(uint32_t wanted, uint32_t got)
{
    return got != 0 && std::abs(static_cast<long>(wanted) - static_cast<long>(got)) * 50 <=
                           static_cast<long>(wanted);  // within 2 %
}

static_assert(sizeof(termios2) <= sizeof(KeptTermios::Bytes) &&
              alignof(termios2) <= alignof(KeptTermios));

bool SetSpeed(int fd, struct termios2 t, uint32_t baud)
{
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));  // the input speed follows the output speed
    tcflag_t code = StandardCode(baud);
    t.c_cflag |= code != 0 ? code : BOTHER;
    t.c_ispeed = baud;
    t.c_ospeed = baud;
    return ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace

SerialSettings SerialSettingsFor(const UartRegisters& uart)
{
    SerialSettings s;
    s.Baud = 0;
    if (uart.Divisor != 0) {
        s.Baud = (UartClockHz + uart.Divisor / 2) / uart.Divisor;
        // The UART's own table: 110 and 2000 bit/s are what their rounded divisors stand for.
        for (const SpeedDivisor& d : UartSpeeds) {
            if (d.Divisor == uart.Divisor) s.Baud = d.Speed;
        }
    }
    s.DataBits = static_cast<uint8_t>(5 + (uart.LineControl & LcrWordLengthMask));
    s.StopBits = (uart.LineControl & LcrTwoStopBits) ? 2 : 1;
    if (!(uart.LineControl & LcrParityEnable)) {
        s.Parity = 'N';
    } else if (uart.LineControl & LcrStickParity) {
        s.Parity = (uart.LineControl & LcrEvenParity) ? 'S' : 'M';
    } else {
        s.Parity = (uart.LineControl & LcrEvenParity) ? 'E' : 'O';
    }
    s.Break = (uart.LineControl & LcrSetBreak) != 0;
    s.Dtr = (uart.ModemControl & McrDtr) != 0;
    s.Rts = (uart.ModemControl & McrRts) != 0;
    return s;
}

uint32_t LineFormatFlags(const SerialSettings& settings)
{
    static constexpr tcflag_t Sizes[4] = {CS5, CS6, CS7, CS8};
    tcflag_t flags = Sizes[(settings.DataBits - 5) & 3];
    if (settings.StopBits == 2) flags |= CSTOPB;
    switch (settings.Parity) {
        case 'E': flags |= PARENB; break;                    // even
        case 'O': flags |= PARENB | PARODD; break;           // odd
        case 'M': flags |= PARENB | PARODD | CMSPAR; break;  // mark
        case 'S': flags |= PARENB | CMSPAR; break;           // space
        default: break;                                      // none
    }
    return flags;
}

uint32_t NearestStandardBaud(uint32_t baud)
{
    uint32_t best = StandardSpeeds[0].Baud;
    for (const StandardSpeed& s : StandardSpeeds) {
        if (std::labs(static_cast<long>(s.Baud) - static_cast<long>(baud)) <
            std::labs(static_cast<long>(best) - static_cast<long>(baud)))
            best = s.Baud;
    }
    return best;
}

uint32_t DeviceBaud(int fd)
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return 0;
    tcflag_t code = t.c_cflag & CBAUD;
    if (code == BOTHER) return t.c_ospeed;
    for (const StandardSpeed& s : StandardSpeeds) {
        if (s.Code == code) return s.Baud;
    }
    return 0;
}

namespace {

// Raw: every byte as it comes, no flow control of the device's own (the program does its
// XON/XOFF itself), no parity checking (the 8250 stores a byte with a parity error as read).
// The receiver is on and the carrier ignored; the speed and the word format are left.
void MakeRaw(struct termios2& t)
{
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                   IXANY | INPCK | IUCLC | IMAXBEL);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

}  // namespace

bool ApplyRawKeepingFormat(int fd)
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    MakeRaw(t);
    return ioctl(fd, TCSETS2, &t) == 0;
}

bool ApplyExactSpeed(int fd, uint32_t baud, uint32_t& appliedBaud)
{
    struct termios2 t {};
    if (baud == 0 || ioctl(fd, TCGETS2, &t) != 0) return false;
    const bool set = SetSpeed(fd, t, baud);
    appliedBaud = DeviceBaud(fd);
    return set && SpeedClose(baud, appliedBaud);
}

bool ApplyLineFormat(int fd, const SerialSettings& settings, uint32_t& appliedBaud)
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    MakeRaw(t);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
    t.c_cflag |= LineFormatFlags(settings);
    if (settings.Baud == 0) {
        // Divisor 0: the speed stays as it is (B0 would hang the line up).
        if (ioctl(fd, TCSETS2, &t) != 0) return false;
        appliedBaud = DeviceBaud(fd);
        return true;
    }
    bool set = SetSpeed(fd, t, settings.Baud);
    uint32_t got = set ? DeviceBaud(fd) : 0;
    if (!SpeedClose(settings.Baud, got)) {
        // The driver refused the speed (or rounded it far off): the nearest standard speed.
        set = SetSpeed(fd, t, NearestStandardBaud(settings.Baud));
        got = set ? DeviceBaud(fd) : 0;
    }
    appliedBaud = got;
    return set;
}

bool ApplyTerminalSpeed(int fd, uint32_t baud)
{
    struct termios2 t {};
    if (baud == 0 || ioctl(fd, TCGETS2, &t) != 0) return false;
    uint32_t standard = NearestStandardBaud(baud);
    if (DeviceBaud(fd) == standard) return true;
    return SetSpeed(fd, t, standard);
}

bool ApplyModemLines(int fd, const SerialSettings& settings)
{
    int raise = 0;
    int lower = 0;
    (settings.Dtr ? raise : lower) |= TIOCM_DTR;
    (settings.Rts ? raise : lower) |= TIOCM_RTS;
    bool ok = true;
    if (raise != 0) ok = ioctl(fd, TIOCMBIS, &raise) == 0 && ok;
    if (lower != 0) ok = ioctl(fd, TIOCMBIC, &lower) == 0 && ok;
    return ok;
}

bool SaveDeviceTermios(int fd, KeptTermios& kept)
{
    struct termios2 t {};
    kept.Kept = ioctl(fd, TCGETS2, &t) == 0;
    if (kept.Kept) std::memcpy(kept.Bytes, &t, sizeof t);
    return kept.Kept;
}

void RestoreDeviceTermios(int fd, const KeptTermios& kept, bool asFound)
{
    if (!kept.Kept) return;
    // As on a PC, DTR and RTS stay as the program set them: no hang-up when the device closes.
    // A port whose settings were kept gets them back exactly, hang-up on close included.
    struct termios2 t {};
    std::memcpy(&t, kept.Bytes, sizeof t);
    if (!asFound) t.c_cflag &= ~HUPCL;
    ioctl(fd, TCSETS2, &t);
}
