// BothWaysDifference: each run's owner calls as rows of named fields, compared row by row.
#include "headless/both_ways.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "base/base.h"
#include "control/read_back.h"
#include "emulation/emulation.h"
#include "headless/setup_image.h"
#include "keyboard/keyboard.h"
#include "platform/machine.h"
#include "screen/screen.h"

namespace {

// One owner call: its name and every field the owner could look at, each as bytes.
struct OwnerCall {
    std::string Name;
    std::vector<std::pair<const char*, std::string>> Fields;
};

template <typename T>
std::string BytesOf(const T& value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string SegmentBytes(uint16_t segment)
{
    size_t size = 0;
    const uint8_t* memory = SegmentMemory(segment, size);
    return memory ? std::string(reinterpret_cast<const char*>(memory), size) : std::string();
}

std::string UartBytes(uint8_t com)
{
    const UartRegisters r = InspectUart(com);
    return BytesOf(r.Present) + BytesOf(r.Divisor) + BytesOf(r.InterruptEnable) +
           BytesOf(r.LineControl) + BytesOf(r.ModemControl) + BytesOf(r.LineStatus) +
           BytesOf(r.ReceiverBuffer) + BytesOf(r.Overruns) + BytesOf(LineQueued(com)) +
           BytesOf(LineSentWaiting(com));
}

OwnerCall Look(std::string_view call, const std::string& sent)
{
    const ProgramView p = InspectProgram();
    const ScreenInspection s = InspectScreen();
    const DisplayState d = InspectDisplay();
    OwnerCall look{std::string(call), {}};
    look.Fields = {
        {"colour video memory", SegmentBytes(0xB800)},
        {"mono video memory", SegmentBytes(0xB000)},
        {"BIOS data area", SegmentBytes(0x0040)},
        {"COM1", UartBytes(1)},
        {"COM2", UartBytes(2)},
        {"receive ring",
         BytesOf(p.RingCount) + BytesOf(p.RingHead) + BytesOf(p.RingTail) + BytesOf(p.RingDropped)},
        {"terminal cursor", BytesOf(s.CursorRow) + BytesOf(s.CursorColumn)},
        {"region", BytesOf(s.RegionTop) + BytesOf(s.RegionBottom)},
        {"interpreter state", BytesOf(Interpreter.CharHandler)},
        {"settings", SetupFileImage(SetupRecord)},
        {"display", BytesOf(d.Mode) + BytesOf(d.Columns) + BytesOf(d.CursorRow) +
                        BytesOf(d.CursorColumn) + BytesOf(d.PictureOn)},
        {"keys waiting", BytesOf(KeyboardWaiting())},
        {"machine time", BytesOf(MachineMicros())},
        {"sent", sent},
    };
    return look;
}

std::vector<OwnerCall> Calls(HeadlessOptions options, std::string_view bytes, bool fused)
{
    std::vector<OwnerCall> calls;
    options.Fusion = fused;
    options.Start = false;
    options.OwnerCallWatch = [&calls](std::string_view call, const std::string& sent) {
        calls.push_back(Look(call, sent));
    };
    HeadlessMachine m(options);
    m.Start();
    m.HostSends(bytes);
    m.RunUntilIdle();
    if (!m.Ended()) {
        m.Press(KeyF10);
        m.RunUntilEnd();
    }
    calls.push_back(Look("end", m.Sent()));
    return calls;
}

// Where two copies of a field part first: for video memory the cell, else the byte.
std::string WhereApart(const char* field, const std::string& a, const std::string& b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    char where[96];
    if (std::string_view(field).ends_with("video memory")) {
        std::snprintf(where, sizeof where, " at cell %zu (row %zu, column %zu of 80)", at / 2,
                      at / 160, at / 2 % 80);
    } else if (std::string_view(field) == "BIOS data area" && at >= 0x50 && at < 0x60) {
        std::snprintf(where, sizeof where, " at byte %zu (the cursor of page %zu)", at,
                      (at - 0x50) / 2);
    } else {
        std::snprintf(where, sizeof where, " at byte %zu", at);
    }
    return where;
}

}  // namespace

std::string BothWaysDifference(const HeadlessOptions& options, std::string_view bytes)
{
    const std::vector<OwnerCall> fused = Calls(options, bytes, true);
    const std::vector<OwnerCall> stepwise = Calls(options, bytes, false);
    for (size_t i = 0; i < fused.size() && i < stepwise.size(); ++i) {
        const OwnerCall& f = fused[i];
        const OwnerCall& s = stepwise[i];
        const std::string call = "owner call " + std::to_string(i) + " (" + s.Name + ")";
        if (f.Name != s.Name) return call + ": fused made " + f.Name + " instead";
        for (size_t k = 0; k < f.Fields.size(); ++k) {
            const auto& [field, value] = f.Fields[k];
            if (value != s.Fields[k].second)
                return call + ": " + field + WhereApart(field, value, s.Fields[k].second);
        }
    }
    if (fused.size() != stepwise.size()) {
        return "fused made " + std::to_string(fused.size()) + " owner calls, step by step " +
               std::to_string(stepwise.size());
    }
    return "";
}
