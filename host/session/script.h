// Inside host/session/: the script's state and the operations its files share. The script is a
// Lua coroutine: a call of the mordak table that waits (expect, send, sleep ...) notes its wait
// here and yields; every service of the machine looks whether the wait is over and resumes the
// script with its outcome. So the PC runs, and the lines are read, while the script waits.
//
// Screen rows are 0-based as on the PC (row 0 the status line, rows 1-24 the terminal's rows 1-24);
// columns are 1-based, as Lua counts a string's characters.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class ScriptWait : uint8_t {
    Start,     // not run yet
    None,      // running, or resumed
    Screen,    // expect: text on the screen
    Bytes,     // expect_bytes: bytes received
    Quiet,     // quiet: nothing received for a while
    Sleep,     // sleep
    Keys,      // send, key: keys to type
    Exit,      // exit: the session ends
    Finished,  // ended, normally or with an error
};

struct ScriptState {
    lua_State* Lua = nullptr;     // the main state
    lua_State* Thread = nullptr;  // the script's coroutine
    std::string Path;
    bool Headless = false;
    ScriptWait Wait = ScriptWait::Start;
    ScriptWait Resolved = ScriptWait::None;  // the wait that just ended, for its continuation
    bool Running = false;                    // inside lua_resume
    bool Again = false;              // resumed as often as one service allows: go on at the next
    uint64_t Began = 0;              // when the wait began (host microseconds)
    uint64_t Deadline = UINT64_MAX;  // it ends unsatisfied then; never restarted
    // expect, expect_bytes
    std::string Awaited;
    bool Pattern = false;
    int Row = -1;  // -1: every row
    bool Must = false;
    double TimeoutSeconds = 0;
    std::string PatternError;  // why Lua refused the pattern: the wait ends with that error
    // The outcome
    bool Found = false;
    int FoundRow = 0;
    int FoundColumn = 0;
    std::string FoundText;
    // send, key
    std::vector<uint16_t> Keys;
    size_t NextKey = 0;
    uint64_t KeyDelayMicros = 0;
    uint64_t LineDelayMicros = 0;  // after Enter
    uint64_t NextKeyAt = 0;
    // quiet
    uint64_t QuietMicros = 0;
    // exit
    uint8_t ExitCode = 0;
    // The bytes received that expect_bytes has not yet matched past, and when the last came.
    std::string Received;
    uint64_t LastReceivedMicros = 0;
};

extern ScriptState Script;

// ---- script_host.cpp: loading and stepping ------------------------------------------------------

bool LoadScript(const std::string& path, bool headless, std::string& message);
bool ScriptRunning();  // loaded and not yet ended
void CloseScript();    // the Lua state let go, the state as before any script
void StepScript(uint64_t nowMicros);
uint64_t ScriptDeadlineMicros();
void ScriptSawBytes(const uint8_t* bytes, size_t count, uint64_t nowMicros);
// Where text or a Lua pattern first matches in `subject`: the 0-based byte offset and the match,
// or -1. A pattern is matched by Lua's string.find in the main state; one it refuses (a
// malformed pattern) notes why in Script.PatternError.
long FindAwaited(std::string_view subject, const std::string& awaited, bool pattern,
                 std::string& match);

// ---- script_api.cpp: the mordak table
// ------------------------------------------------------------

constexpr int ScriptApiVersion = 2;  // 2: brk, send_file, receive_file
void OpenScriptApi(lua_State* L);

// ---- screen_text.cpp: the PC's screen as text
// ----------------------------------------------------

constexpr int ScreenRowCount = 25;
std::string ScreenRowUtf8(int row);  // every cell of the row, as mordak-replay shows it
std::string ScreenTextUtf8();        // the 25 rows, a line each
// The number of characters in the first `bytes` bytes of UTF-8 text.
int Utf8Characters(std::string_view text, size_t bytes);
// The screen as mordak-replay --html writes it; false with `message`.
bool WriteScreenPage(const std::string& path, std::string& message);

// ---- key_names.cpp: keys by name and by text
// -----------------------------------------------------

// A key's name as a script writes it ("F1", "Up", "Enter", "KP5", "Ctrl+Alt+Del", "Shift+Tab"),
// 0 for a name that is no PC key.
uint16_t KeyCodeByName(std::string_view name);
// The keys that type UTF-8 `text` (CR and LF as Enter); false with the first character that no
// key types.
bool KeysForText(std::string_view text, std::vector<uint16_t>& keys, std::string& untypable);

// ---- session.cpp
// ---------------------------------------------------------------------------------

// A line for the user: on standard error, kept for the end while the user's terminal is the
// monitor and standard error shows on it.
void SessionMessage(const std::string& text);
// The script ended the session: the page is written, then the program ends with `exitCode`.
void EndSessionWith(uint8_t exitCode);
