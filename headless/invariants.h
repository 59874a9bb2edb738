// What must hold of a running terminal whatever the host sent: nothing written in video memory
// outside the cells of the screen (and of a multitasker's shadow copy of it), the status line
// intact, a valid scrolling region and cursor, a receive ring within its bounds, the line's
// buffer of what was sent within its size, and a program that still answers the Device Attributes
// request. The hostile-host tests and the fuzz targets share these checks; each returns an empty
// text when it holds, else what is wrong. The program's state comes through its inspection door.
//
// Coordinates: terminal rows 1-24 and 1-based columns, as the terminal keeps them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "headless/headless.h"
#include "platform/machine.h"

namespace reliability {

inline constexpr std::string_view StatusLineText =
    " F5-Communications  F6-Video  F7-Keyboard  F8-VT emulation  F9-File    F10-Exit ";
inline constexpr std::string_view DeviceAttributesReply = "\x1b[?1;2c";
// CAN ends whatever sequence is pending (it is taken as the final of a designation, which
// changes nothing); then the request.
inline constexpr std::string_view AttributesRequest = "\x18\x1b[c";

// A copy of every byte of video memory that no write of the program may change: the display
// segment beyond the 25 rows of the screen, the other adapter's buffer, and the shadow segment
// outside the multitasker's copy of the screen.
class VideoGuard {
public:
    // `shadowSegment` 0: no multitasker.
    explicit VideoGuard(uint16_t shadowSegment = 0, uint16_t shadowOffset = 0)
    {
        const size_t screenBytes = size_t{25} * InspectDisplay().Columns * 2;
        const uint16_t display = InspectDisplay().Segment;
        for (uint16_t segment : {uint16_t{0xB800}, uint16_t{0xB000}, shadowSegment}) {
            if (segment == 0) continue;
            size_t size = 0;
            const uint8_t* memory = SegmentMemory(segment, size);
            if (memory == nullptr) continue;
            // The screen's own bytes in this segment, at most two pieces; the rest is guarded.
            std::vector<std::pair<size_t, size_t>> screen;
            if (segment == display) screen.emplace_back(0, screenBytes);
            if (segment == shadowSegment)
                screen.emplace_back(shadowOffset, shadowOffset + screenBytes);
            std::sort(screen.begin(), screen.end());
            size_t from = 0;
            for (const auto& [begin, end] : screen) {
                if (begin > from) Guard(segment, memory, from, std::min(begin, size));
                from = std::max(from, end);
            }
            if (from < size) Guard(segment, memory, from, size);
        }
    }

    // The first byte outside the screen that changed, if any.
    std::string Check() const
    {
        for (const Range& range : ranges_) {
            size_t size = 0;
            const uint8_t* memory = SegmentMemory(range.Segment, size);
            if (memory == nullptr || size < range.From + range.Copy.size()) {
                return "a video segment changed its size";
            }
            const uint8_t* now = memory + range.From;
            if (std::memcmp(now, range.Copy.data(), range.Copy.size()) == 0) continue;
            size_t i = 0;
            while (now[i] == range.Copy[i]) ++i;
            char text[96];
            std::snprintf(text, sizeof text,
                          "video memory %04X:%04zX outside the screen changed from %02X to %02X",
                          range.Segment, range.From + i, range.Copy[i], now[i]);
            return text;
        }
        return {};
    }

private:
    struct Range {
        uint16_t Segment;
        size_t From;
        std::vector<uint8_t> Copy;
    };
    void Guard(uint16_t segment, const uint8_t* memory, size_t from, size_t to)
    {
        if (to > from) ranges_.push_back({segment, from, {memory + from, memory + to}});
    }
    std::vector<Range> ranges_;
};

// The terminal's own state: region, cursor, ring, and the status line as the screen shows it
// (its first Columns characters; in a 40-column mode the rest ran on into row 1 and was erased).
inline std::string CheckTerminalState(const HeadlessMachine& machine)
{
    char text[128];
    const ProgramView p = machine.Program();
    const int ring = p.RingSize;
    if (!(1 <= p.RegionTop && p.RegionTop <= p.RegionBottom && p.RegionBottom <= 24)) {
        std::snprintf(text, sizeof text, "scrolling region %u..%u", p.RegionTop, p.RegionBottom);
        return text;
    }
    // A restored cursor may stand past a since-reduced width: at most 132 + 1; a width from a
    // damaged setup file counts up to 32766.
    const int margin = std::max(132, std::min<int>(p.ScreenWidth, 32766));
    if (!(1 <= p.CursorRow && p.CursorRow <= 24 && 1 <= p.CursorColumn &&
          p.CursorColumn <= margin + 1)) {
        std::snprintf(text, sizeof text, "cursor at row %d column %d", p.CursorRow, p.CursorColumn);
        return text;
    }
    if (!(0 <= p.RingCount && p.RingCount <= ring) || p.RingHead >= ring || p.RingTail >= ring ||
        (p.RingTail + p.RingCount) % ring != p.RingHead) {
        std::snprintf(text, sizeof text, "receive ring count %d head %u tail %u", p.RingCount,
                      p.RingHead, p.RingTail);
        return text;
    }
    const DisplayState display = InspectDisplay();
    if (display.CursorRow > 25 || display.CursorColumn >= display.Columns) {
        std::snprintf(text, sizeof text, "BIOS cursor at %u,%u", display.CursorRow,
                      display.CursorColumn);
        return text;
    }
    const std::string row0 = machine.ScreenRowText(0);
    if (row0 != StatusLineText.substr(0, row0.size())) return "status line changed: " + row0;
    return {};
}

// Under a multitasker every cell the program wrote into the shadow copy must have reached the
// display through its refresh calls: the two show the same screen.
inline std::string CheckShadowShown(uint16_t shadowSegment, uint16_t shadowOffset)
{
    size_t size = 0;
    const uint8_t* shadow = SegmentMemory(shadowSegment, size);
    const size_t screenBytes = size_t{25} * InspectDisplay().Columns * 2;
    if (shadow == nullptr || size < shadowOffset + screenBytes) return "no shadow buffer";
    const uint8_t* display = DisplayMemory();
    for (size_t i = 0; i < screenBytes; ++i) {
        if (display[i] != shadow[shadowOffset + i]) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "cell %zu: the display shows %02X, the shadow buffer holds %02X", i / 2,
                          display[i], shadow[shadowOffset + i]);
            return text;
        }
    }
    return {};
}

// Bytes as hex pairs, for the messages.
inline std::string Hex(std::string_view bytes)
{
    std::string text;
    char pair[4];
    for (char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02X ", static_cast<uint8_t>(c));
        text += pair;
    }
    return text.empty() ? "nothing" : text;
}

// Sends CAN ESC [ c after whatever came before and runs until idle: the program must answer
// with exactly one Device Attributes reply and nothing else.
// What the terminal sent and the host has not read stays within the line's buffer, however much
// the host asks for and however long it does not read.
inline std::string CheckLineBuffer()
{
    // Past the limit only XON and XOFF wait, up to their reserve.
    if (LineSentWaiting(1) <= LineSentLimit + FlowControlReserve) return {};
    return "the line holds " + std::to_string(LineSentWaiting(1)) + " unread bytes";
}

inline std::string CheckAnswers(HeadlessMachine& machine)
{
    const size_t before = machine.Sent().size();
    machine.HostSends(AttributesRequest);
    machine.RunUntilIdle();
    if (machine.Ended()) return "the program ended: " + machine.Console();
    const std::string sent = machine.Sent().substr(before);
    if (sent != DeviceAttributesReply) return "CAN ESC [ c was answered with " + Hex(sent);
    return {};
}

}  // namespace reliability
