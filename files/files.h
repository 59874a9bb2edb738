// The files as other folders see them: the setup file and the log file.
#pragma once

#include <cstdint>

// The two file names, relative (current directory) and fixed. The File screen shows these same
// texts, so what it shows is what is opened.
inline constexpr char SetupFileName[] = "MORDAK.SET";
inline constexpr char LogFileName[] = "MORDAK.LOG";

void LoadSetup();  // start-up: reads "MORDAK.SET" when there is one, sets Startup.SetupLoaded
// File screen F1: writes the whole record; false when the file could not be created (nothing
// was written and the previous file is as it was).
bool SaveSetup();

void OpenLog();  // opens "MORDAK.LOG" for appending (creates it when missing), fatal when it cannot
// The same, with false when the file can be neither opened nor created (nothing is opened).
bool TryOpenLog();
void LogChar(uint8_t b);  // appends one received byte
// Appends received bytes as LogChar one by one would; LogRoom says how many more the buffer
// takes before the one whose LogChar writes it to the file (65535 while the log is closed, when
// LogChar takes every byte without writing).
void LogBytes(const uint8_t* bytes, uint16_t count);
uint16_t LogRoom();
void CloseLog();  // writes what is buffered and closes the file

// The load-time values of this folder's state, put back by ProgramReload (control/reload.cpp),
// the loader's step before the program starts again in the same process.
void ReloadLogFile();
void ReloadSetupFile();
