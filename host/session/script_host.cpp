// The script's host: the Lua state with the mordak table, the script as a coroutine, and the
// step that every service of the machine makes: is the script's wait over (the text on the
// screen, the bytes received, the deadline passed, the keys typed)? Then the script is resumed
// with the outcome and runs to its next wait. A deadline is fixed when the wait begins; bytes
// that arrive never move it.
#include <algorithm>

#include "host/event_pump.h"
#include "host/lines/com_lines.h"
#include "host/session/script.h"
#include "host/session/session.h"
#include "platform/machine.h"
#include "platform/pc_hardware.h"

ScriptState Script;

namespace {

// A script that finds every wait already over (a loop of zero timeouts) is resumed this often in
// one service at most; then the PC runs on before it goes on.
constexpr int ResumesPerService = 64;
// What expect_bytes keeps of what it has not matched past.
constexpr size_t ReceivedKept = 1 << 20;

// A script that computes for long without waiting would hold the PC and the lines up: every
// HookInstructions instructions it looks at the clock, and once its turn has lasted TurnMicros
// it yields (where Lua lets it) and goes on at the next service.
constexpr int HookInstructions = 10'000;
constexpr uint64_t TurnMicros = 20'000;
uint64_t TurnStarted = 0;
bool TurnOver = false;

void TurnHook(lua_State* L, lua_Debug*)
{
    // Only the script's own thread: a coroutine of the script's is the script's to resume.
    if (L != Script.Thread || HostMicros() - TurnStarted < TurnMicros || !lua_isyieldable(L))
        return;
    TurnOver = true;
    lua_yield(L, 0);
}

bool MatchScreen()
{
    const int first = Script.Row >= 0 ? Script.Row : 0;
    const int last = Script.Row >= 0 ? Script.Row : ScreenRowCount - 1;
    for (int row = first; row <= last; ++row) {
        const std::string text = ScreenRowUtf8(row);
        std::string match;
        const long at = FindAwaited(text, Script.Awaited, Script.Pattern, match);
        if (at < 0) continue;
        Script.FoundRow = row;
        Script.FoundColumn = Utf8Characters(text, static_cast<size_t>(at)) + 1;
        Script.FoundText = match;
        return true;
    }
    return false;
}

bool MatchBytes()
{
    std::string match;
    const long at = FindAwaited(Script.Received, Script.Awaited, Script.Pattern, match);
    if (at < 0) return false;
    Script.FoundText = match;
    // What matched and everything before it is used up: the next expect_bytes looks after it.
    Script.Received.erase(0, static_cast<size_t>(at) + match.size());
    return true;
}

// Hands the script's keys to the host's key queue, one whenever the queue is empty, each after
// the delay that followed the one before; true when all are typed and the last delay is over.
bool TypeKeys(uint64_t now)
{
    while (Script.NextKey < Script.Keys.size()) {
        if (now < Script.NextKeyAt || HostKeysWaiting() > 0) return false;
        const uint16_t key = Script.Keys[Script.NextKey++];
        QueueHostKey(key);
        const uint64_t delay = key == KeyReturn ? Script.LineDelayMicros : Script.KeyDelayMicros;
        Script.NextKeyAt = now + delay;
    }
    return now >= Script.NextKeyAt;
}

// Whether the wait is over; its outcome is noted for the continuation.
bool WaitOver(uint64_t now)
{
    const bool late = now >= Script.Deadline;
    switch (Script.Wait) {
        case ScriptWait::Start: return true;
        case ScriptWait::Screen:
            Script.Found = MatchScreen();
            return Script.Found || late || !Script.PatternError.empty();
        case ScriptWait::Bytes:
            Script.Found = MatchBytes();
            return Script.Found || late || !Script.PatternError.empty();
        case ScriptWait::Quiet:
            Script.Found =
                now >= std::max(Script.LastReceivedMicros, Script.Began) + Script.QuietMicros;
            return Script.Found || late;
        case ScriptWait::Sleep: return late;
        case ScriptWait::Keys: return TypeKeys(now);
        case ScriptWait::None: return true;  // the script yielded by itself: it goes on
        case ScriptWait::Exit:
        case ScriptWait::Finished: return false;
    }
    return false;
}

void Finished(int status)
{
    lua_State* thread = Script.Thread;
    Script.Wait = ScriptWait::Finished;
    if (status == LUA_OK) {
        if (Script.Headless) {
            EndSessionWith(0);
            return;
        }
        SessionMessage("mordak: " + Script.Path + " has ended; the session is yours");
        return;
    }
    const char* what = lua_tostring(thread, -1);
    luaL_traceback(Script.Lua, thread, what ? what : "an error without a message", 0);
    std::string report = "mordak: " + std::string(lua_tostring(Script.Lua, -1));
    lua_pop(Script.Lua, 1);
    // A line that fell silent is named beside the screen, which a headless run has not.
    const std::string lines = LineStateText();
    if (!lines.empty()) report += "\n" + lines;
    report += "\nThe screen at the failure:\n" + ScreenTextUtf8();
    if (report.back() == '\n') report.pop_back();
    SessionMessage(report);
    if (Script.Headless) EndSessionWith(1);
}

}  // namespace

long FindAwaited(std::string_view subject, const std::string& awaited, bool pattern,
                 std::string& match)
{
    if (!pattern) {
        const size_t at = subject.find(awaited);
        if (at == std::string_view::npos) return -1;
        match = awaited;
        return static_cast<long>(at);
    }
    lua_State* L = Script.Lua;
    const int top = lua_gettop(L);
    lua_getglobal(L, "string");
    lua_getfield(L, -1, "find");
    lua_pushlstring(L, subject.data(), subject.size());
    lua_pushlstring(L, awaited.data(), awaited.size());
    long at = -1;
    const int status = lua_pcall(L, 2, 2, 0);
    if (status == LUA_OK && lua_isinteger(L, -2)) {
        at = static_cast<long>(lua_tointeger(L, -2)) - 1;
        const auto end = static_cast<size_t>(lua_tointeger(L, -1));
        match = std::string(subject.substr(static_cast<size_t>(at), end - static_cast<size_t>(at)));
    } else if (status != LUA_OK) {
        const char* why = lua_tostring(L, -1);
        Script.PatternError = why != nullptr ? why : "a pattern Lua cannot match";
    }
    lua_settop(L, top);
    return at;
}

bool LoadScript(const std::string& path, bool headless, std::string& message)
{
    Script.Path = path;
    Script.Headless = headless;
    Script.Lua = luaL_newstate();
    if (Script.Lua == nullptr) {
        message = "--script " + path + ": no memory for Lua";
        return false;
    }
    luaL_openlibs(Script.Lua);
    OpenScriptApi(Script.Lua);
    Script.Thread = lua_newthread(Script.Lua);
    luaL_ref(Script.Lua, LUA_REGISTRYINDEX);  // the coroutine is kept alive by the registry
    lua_sethook(Script.Thread, TurnHook, LUA_MASKCOUNT, HookInstructions);
    if (luaL_loadfile(Script.Thread, path.c_str()) != LUA_OK) {
        message = "--script " + std::string(lua_tostring(Script.Thread, -1));
        return false;
    }
    return true;
}

bool ScriptRunning()
{
    return Script.Thread != nullptr && Script.Wait != ScriptWait::Finished;
}

void CloseScript()
{
    if (Script.Running) return;
    if (Script.Lua != nullptr) lua_close(Script.Lua);
    Script = ScriptState{};
}

void ScriptSawBytes(const uint8_t* bytes, size_t count, uint64_t nowMicros)
{
    if (Script.Thread == nullptr || Script.Wait == ScriptWait::Finished) return;
    Script.Received.append(reinterpret_cast<const char*>(bytes), count);
    if (Script.Received.size() > ReceivedKept)
        Script.Received.erase(0, Script.Received.size() - ReceivedKept);
    Script.LastReceivedMicros = nowMicros;
}

void StepScript(uint64_t now)
{
    if (Script.Thread == nullptr || Script.Running) return;
    Script.Again = false;
    for (int resumes = 0; resumes < ResumesPerService; ++resumes) {
        if (Script.Wait == ScriptWait::Finished || !WaitOver(now)) return;
        Script.Resolved = Script.Wait;
        Script.Wait = ScriptWait::None;
        Script.Running = true;
        TurnStarted = HostMicros();
        int results = 0;
        const int status = lua_resume(Script.Thread, Script.Lua, 0, &results);
        Script.Running = false;
        if (status != LUA_YIELD) {
            Finished(status);
            return;
        }
        lua_pop(Script.Thread, results);
        if (TurnOver) {
            TurnOver = false;
            break;  // the PC runs before the script goes on
        }
        if (Script.Wait == ScriptWait::Exit) {
            Script.Wait = ScriptWait::Finished;
            EndSessionWith(Script.ExitCode);
            return;
        }
    }
    Script.Again = true;
}

uint64_t ScriptDeadlineMicros()
{
    if (Script.Thread == nullptr) return UINT64_MAX;
    if (Script.Again) return 0;
    switch (Script.Wait) {
        case ScriptWait::Start: return 0;
        case ScriptWait::Screen:
        case ScriptWait::Bytes:
        case ScriptWait::Sleep: return Script.Deadline;
        case ScriptWait::Quiet:
            return std::min(Script.Deadline,
                            std::max(Script.LastReceivedMicros, Script.Began) + Script.QuietMicros);
        case ScriptWait::Keys:
            // A full queue empties only as the program reads keys, which services the machine.
            if (Script.NextKey < Script.Keys.size() && HostKeysWaiting() > 0) return UINT64_MAX;
            return Script.NextKeyAt;
        case ScriptWait::None:
        case ScriptWait::Exit:
        case ScriptWait::Finished: break;
    }
    return UINT64_MAX;
}
