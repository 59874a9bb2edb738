// The user's terminal as the PC's monitor: taking it over with ncursesw, drawing video memory,
// the speaker's bell, and what the terminal's description says it can do.
#pragma once

#include <cstdint>
#include <string>

// ---- The user's terminal's description (terminal_caps.cpp) -------------------------------------

// Whether the terminal description `name` is installed where curses programs look for it.
bool TerminalDescribed(const char* name);
// Whether the terminal can move its cursor to a row and column (TERM=dumb cannot).
bool TerminalAddressesCursor();
// Whether leaving the terminal's alternate screen also gives back the title it had before (its
// description pops a title stack there, as xterm's does).
bool TerminalRestoresTitle();
// Writes `text` (printable ASCII) as the terminal's title, through curses' output; false when the
// terminal has no title that its description or its family makes known.
bool WriteTerminalTitle(const std::string& text);

// ---- The monitor and the speaker (monitor.cpp) ----------------------------------------------

// Takes over the user's terminal (ncursesw, raw, application keypad); false with `message`.
bool StartMonitor(std::string& message);
// Gives the terminal back as it was (keypad mode off, normal screen, cursor shown).
void StopMonitor();
bool MonitorStarted();
// Draws the cells that changed since the last drawing; `force` redraws everything.
void DrawMonitor(bool force = false);
// True when the video memory or the cursor differs from what was last drawn.
bool MonitorChanged();
// The user's terminal changed size.
void ResizeMonitor();
// The program was stopped and continued: the terminal is taken over again and redrawn.
void ContinueMonitor();
// Before a stop (SIGTSTP): the terminal is given back as it was found; ContinueMonitor takes it
// over again.
void SuspendMonitor();
// A text beside the PC's screen (the lines' state): in the terminal's title and, when the terminal
// has more than 25 rows, on the row below the screen; empty takes it away.
void ShowMonitorNote(const std::string& text);
// True while the terminal is too small for the PC's screen and shows the notice instead.
bool MonitorTooSmall();
// What the terminal's Backspace key sends (its erase character), 7Fh when unknown.
uint8_t TerminalBackspaceByte();
// The machine's speaker: the bell and the error tone ring the terminal's bell.
void SoundSpeaker(uint16_t frequencyHz);
