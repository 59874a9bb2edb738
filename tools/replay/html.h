// The PC screen as one self-contained HTML page (no scripts, no outside files), for
// mordak-replay --html: every cell in its attribute's colours and renditions, its character as
// the code page 437 glyph, the BIOS cursor where the adapter shows it. Takes the screen as plain
// values, so it knows nothing of the machine that made it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct ScreenImage {
    // Rows of Columns cells, each a character byte and an attribute byte, as in video memory.
    std::span<const uint8_t> Cells;
    int Columns = 80;
    uint8_t Mode = 3;  // BIOS video mode: 7 is the monochrome adapter, any other a colour one
    // The BIOS cursor, 0-based; outside the screen (row 25 when parked below it) it is hidden.
    int CursorRow = 0;
    int CursorColumn = 0;
};

std::string ScreenPage(const ScreenImage& screen);
