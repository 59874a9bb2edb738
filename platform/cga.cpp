// The colour adapter's CGA registers: mode control at 3D8h (bit 3 enables the video signal: the
// picture on or off) and status at 3DAh (bit 3 vertical retrace, bit 0 display enable off, both
// following machine time). A colour adapter (CGA, EGA, VGA) has them; an MDA does not.
#include "platform/devices.h"

using namespace vpc;

namespace {
constexpr uint8_t ModeVideoEnable = 0x08;
constexpr uint8_t StatusDisplayEnable = 0x01;  // set while the beam is not drawing (retrace)

// A 60 Hz frame of 16,683 us ending in 1,250 us of vertical retrace; lines of 64 us, each ending
// in 10 us of horizontal retrace.
constexpr uint64_t FrameMicros = 16683;
constexpr uint64_t VerticalRetraceMicros = 1250;
constexpr uint64_t LineMicros = 64;
constexpr uint64_t HorizontalRetraceMicros = 10;

constexpr uint8_t ModeControlText80 = 0x29;  // 80x25 text, video on, blink: what mode 3 writes

uint8_t ModeControl = ModeControlText80;
bool PictureOn = true;
uint32_t PictureOffCount = 0;
}  // namespace

namespace vpc {

bool CgaPortsPresent()
{
    return Config.Adapter != AdapterKind::Mda;
}

void ResetCga()
{
    ModeControl = ModeControlText80;
    PictureOn = true;
    PictureOffCount = 0;
}

void CgaPictureOn()
{
    PictureOn = true;
}
bool CgaPictureIsOn()
{
    return PictureOn;
}

// 3D8h is write-only on the CGA: reading it gives FFh like a port with no device.
uint8_t CgaRead(uint16_t port)
{
    if (!CgaPortsPresent() || port != CgaStatusPort) return 0xFF;
    PollingStep();  // polling the status is waiting
    uint64_t inFrame = MachineMicros() % FrameMicros;
    uint8_t status = 0;
    if (inFrame >= FrameMicros - VerticalRetraceMicros) {
        status = CgaStatusVerticalRetrace | StatusDisplayEnable;
    } else if (inFrame % LineMicros >= LineMicros - HorizontalRetraceMicros) {
        status = StatusDisplayEnable;
    }
    return status;
}

void CgaWrite(uint16_t port, uint8_t value)
{
    if (!CgaPortsPresent() || port != CgaModeControlPort) return;
    ModeControl = value;
    bool on = value & ModeVideoEnable;
    if (PictureOn && !on) ++PictureOffCount;
    PictureOn = on;
}

}  // namespace vpc

uint32_t CgaPictureOffCount()
{
    return PictureOffCount;
}
