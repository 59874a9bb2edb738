// What the owners of the machine (the headless machine and the tools on it) may read of the
// running program: the terminal cursor and scrolling region, the setup screens' attributes,
// the width in the settings and the receive ring's counters. A copy taken at the call; the
// program's own variables stay its own.
//
// Coordinates: terminal rows 1-24 and 1-based columns, as the terminal keeps them; the cursor
// may stand one past the last column.
#pragma once

#include <cstdint>

struct ProgramView {
    int16_t CursorRow = 0;
    int16_t CursorColumn = 0;
    uint8_t RegionTop = 0;
    uint8_t RegionBottom = 0;
    uint8_t BaseAttribute = 0;     // the setup screens' frame
    uint8_t ReverseAttribute = 0;  // and their highlighted values
    uint16_t ScreenWidth = 0;      // the settings record's width
    int16_t RingCount = 0;         // unread bytes in the receive ring
    uint16_t RingHead = 0;
    uint16_t RingTail = 0;
    uint16_t RingSize = 0;
    uint32_t RingDropped = 0;  // received bytes dropped because the ring was full
};

ProgramView InspectProgram();
