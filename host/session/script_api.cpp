// The mordak table, the script's whole view of the session (its version in mordak.version; a
// name once given keeps working). The calls that wait note their wait in Script and yield; the
// continuation gives the script the wait's outcome when the machine's service resumes it.
// Times in options are seconds (timeout) and milliseconds (delay, line_delay, quiet, sleep).
//
// A Lua error leaves a call by a long jump, past every destructor: no string or vector of the
// call may be alive when it is raised. A message built from strings is pushed from a function of
// its own (PushError), and the error raised once that has returned.
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "host/event_pump.h"
#include "host/lines/com_lines.h"
#include "host/session/script.h"
#include "host/tools/host_tools.h"
#include "platform/machine.h"

namespace {

constexpr double DefaultTimeoutSeconds = 10;

uint64_t MicrosAfter(double seconds)
{
    if (!(seconds < 1e9)) return UINT64_MAX;  // math.huge: no deadline
    if (!(seconds > 0)) seconds = 0;
    return HostMicros() + static_cast<uint64_t>(std::llround(seconds * 1e6));
}

uint64_t MillisOf(lua_State* L, int index, const char* what)
{
    const lua_Number millis = luaL_checknumber(L, index);
    if (!(millis >= 0) || !(millis < 1e12)) luaL_error(L, "%s: %f ms is no time", what, millis);
    return static_cast<uint64_t>(std::llround(millis * 1000));
}

// An option of the table at `options` (which may be absent): nil when it has none.
int Option(lua_State* L, int options, const char* name)
{
    if (lua_type(L, options) != LUA_TTABLE) {
        lua_pushnil(L);
        return LUA_TNIL;
    }
    return lua_getfield(L, options, name);
}

bool BoolOption(lua_State* L, int options, const char* name)
{
    Option(L, options, name);
    const bool value = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return value;
}

double NumberOption(lua_State* L, int options, const char* name, double otherwise)
{
    const int type = Option(L, options, name);
    double value = otherwise;
    if (type == LUA_TNUMBER) {
        value = lua_tonumber(L, -1);
    } else if (type != LUA_TNIL) {
        luaL_error(L, "option %s: a number is needed", name);
    }
    lua_pop(L, 1);
    return value;
}

// The timeout option, else mordak.timeout, else 10 s.
double TimeoutOf(lua_State* L, int options)
{
    double fallback = DefaultTimeoutSeconds;
    const int top = lua_gettop(L);
    if (lua_getglobal(L, "mordak") == LUA_TTABLE && lua_getfield(L, -1, "timeout") == LUA_TNUMBER)
        fallback = lua_tonumber(L, -1);
    lua_settop(L, top);
    return NumberOption(L, options, "timeout", fallback);
}

int CheckRow(lua_State* L, int index)
{
    const lua_Integer row = luaL_checkinteger(L, index);
    luaL_argcheck(L, row >= 0 && row < ScreenRowCount, index, "a screen row is 0 to 24");
    return static_cast<int>(row);
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// The error message `text`, after where in the script the call was made, as luaL_error gives it.
void PushError(lua_State* L, const std::string& text)
{
    luaL_where(L, 1);
    lua_pushlstring(L, text.data(), text.size());
    lua_concat(L, 2);
}

std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

// What an expect that must succeed awaited, as its error says.
void PushNotFound(lua_State* L)
{
    const bool screen = Script.Resolved == ScriptWait::Screen;
    std::string what = screen ? "expect(" : "expect_bytes(";
    what += (Script.Pattern ? "pattern " : "") + Quoted(Script.Awaited);
    if (screen && Script.Row >= 0) what += ", row " + std::to_string(Script.Row);
    what += "): ";
    what += screen ? "not on the screen" : "not received";
    what += " within " + Seconds(Script.TimeoutSeconds);
    PushError(L, what);
}

// A pattern Lua refused, as the expect's error: a mistake of the script's, whatever `must` says.
void PushPatternError(lua_State* L)
{
    const bool screen = Script.Resolved == ScriptWait::Screen;
    PushError(L, std::string(screen ? "expect(" : "expect_bytes(") + "pattern " +
                     Quoted(Script.Awaited) + "): " + Script.PatternError);
}

int Continue(lua_State* L, int, lua_KContext)
{
    const bool expected =
        Script.Resolved == ScriptWait::Screen || Script.Resolved == ScriptWait::Bytes;
    if (expected && !Script.PatternError.empty()) {
        PushPatternError(L);
        return lua_error(L);
    }
    switch (Script.Resolved) {
        case ScriptWait::Screen:
            if (!Script.Found) break;
            lua_pushinteger(L, Script.FoundRow);
            lua_pushinteger(L, Script.FoundColumn);
            lua_pushlstring(L, Script.FoundText.data(), Script.FoundText.size());
            return 3;
        case ScriptWait::Bytes:
            if (!Script.Found) break;
            lua_pushlstring(L, Script.FoundText.data(), Script.FoundText.size());
            return 1;
        case ScriptWait::Quiet: lua_pushboolean(L, Script.Found); return 1;
        default: return 0;
    }
    if (!Script.Must) {
        lua_pushboolean(L, 0);
        return 1;
    }
    PushNotFound(L);
    return lua_error(L);
}

int Wait(lua_State* L, ScriptWait wait)
{
    // A coroutine of the script's would be the one to yield, to its own resumer.
    if (L != Script.Thread)
        return luaL_error(L, "mordak: only the script itself waits, never a coroutine");
    Script.Wait = wait;
    Script.Began = HostMicros();
    return lua_yieldk(L, 0, 0, Continue);
}

// expect(text, {timeout=S, row=N, pattern=true, must=true}): row, column, match, or false.
int Expect(lua_State* L, ScriptWait wait)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    Script.Awaited.assign(text, length);
    Script.Pattern = BoolOption(L, 2, "pattern");
    Script.PatternError.clear();
    Script.Must = BoolOption(L, 2, "must");
    Script.Row = -1;
    if (wait == ScriptWait::Screen && Option(L, 2, "row") != LUA_TNIL) {
        int isInteger = 0;
        const lua_Integer row = lua_tointegerx(L, -1, &isInteger);
        if (!isInteger || row < 0 || row >= ScreenRowCount)
            return luaL_error(L, "expect: row is a screen row, 0 to 24");
        Script.Row = static_cast<int>(row);
    }
    lua_settop(L, 2);
    Script.TimeoutSeconds = TimeoutOf(L, 2);
    Script.Deadline = MicrosAfter(Script.TimeoutSeconds);
    Script.Found = false;
    return Wait(L, wait);
}

int ExpectScreen(lua_State* L)
{
    return Expect(L, ScriptWait::Screen);
}

int ExpectBytes(lua_State* L)
{
    return Expect(L, ScriptWait::Bytes);
}

// Types Script.Keys with the delays of the options at `options`.
int TypeKeys(lua_State* L, int options)
{
    const double delay = NumberOption(L, options, "delay", 0);
    const double lineDelay = NumberOption(L, options, "line_delay", delay);
    if (!(delay >= 0 && delay < 1e9) || !(lineDelay >= 0 && lineDelay < 1e9))
        return luaL_error(L, "a delay is from 0 ms to a few days");
    Script.NextKey = 0;
    Script.KeyDelayMicros = static_cast<uint64_t>(std::llround(delay * 1000));
    Script.LineDelayMicros = static_cast<uint64_t>(std::llround(lineDelay * 1000));
    Script.NextKeyAt = 0;
    return Wait(L, ScriptWait::Keys);
}

// The keys that type `text` into Script.Keys; false with the error pushed when a character has
// no key.
bool KeysToType(lua_State* L, std::string_view text)
{
    std::vector<uint16_t> keys;
    std::string untypable;
    if (!KeysForText(text, keys, untypable)) {
        PushError(L, "send: no PC key types " + Quoted(untypable));
        return false;
    }
    Script.Keys = std::move(keys);
    return true;
}

// send(text, {delay=ms, line_delay=ms}): types the text; CR, LF and CR LF are Enter.
int Send(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    if (length == 0) return 0;
    if (!KeysToType(L, {text, length})) return lua_error(L);
    return TypeKeys(L, 2);
}

// key(name, {delay=ms}): presses one key by its name.
int Key(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const uint16_t key = KeyCodeByName(name);
    if (key == 0) return luaL_error(L, "key: no PC key is named \"%s\"", name);
    Script.Keys.assign(1, key);
    return TypeKeys(L, 2);
}

// quiet(ms, {timeout=S}): true once nothing was received for ms, false at the timeout.
int Quiet(lua_State* L)
{
    Script.QuietMicros = MillisOf(L, 1, "quiet");
    lua_settop(L, 2);
    Script.TimeoutSeconds = TimeoutOf(L, 2);
    Script.Deadline = MicrosAfter(Script.TimeoutSeconds);
    Script.Found = false;
    return Wait(L, ScriptWait::Quiet);
}

int Sleep(lua_State* L)
{
    const uint64_t micros = MillisOf(L, 1, "sleep");
    Script.Deadline = HostMicros() + micros;
    return Wait(L, ScriptWait::Sleep);
}

// screen(): the rows as a table, [0] the status line, [1]..[24] the terminal's rows.
int Screen(lua_State* L)
{
    lua_createtable(L, ScreenRowCount - 1, 1);
    for (int row = 0; row < ScreenRowCount; ++row) {
        const std::string text = ScreenRowUtf8(row);
        lua_pushlstring(L, text.data(), text.size());
        lua_rawseti(L, -2, row);
    }
    return 1;
}

int Row(lua_State* L)
{
    const std::string text = ScreenRowUtf8(CheckRow(L, 1));
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// cursor(): row, column (1-based), and whether it shows.
int Cursor(lua_State* L)
{
    const DisplayState display = InspectDisplay();
    lua_pushinteger(L, display.CursorRow);
    lua_pushinteger(L, display.CursorColumn + 1);
    lua_pushboolean(L,
                    display.CursorRow < ScreenRowCount && display.CursorColumn < display.Columns);
    return 3;
}

// attributes(row): the attribute byte of every cell, [1] the first column.
int Attributes(lua_State* L)
{
    const int row = CheckRow(L, 1);
    const DisplayState display = InspectDisplay();
    const uint8_t* memory = DisplayMemory();
    lua_createtable(L, display.Columns, 0);
    for (int column = 0; column < display.Columns; ++column) {
        lua_pushinteger(L, memory[(row * display.Columns + column) * 2 + 1]);
        lua_rawseti(L, -2, column + 1);
    }
    return 1;
}

// log(...): the values as tostring gives them, a blank between each two, one line. They are
// joined in Lua's own buffer, since a __tostring may raise an error.
int Log(lua_State* L)
{
    const int count = lua_gettop(L);
    luaL_Buffer line;
    luaL_buffinit(L, &line);
    for (int i = 1; i <= count; ++i) {
        if (i > 1) luaL_addchar(&line, ' ');
        luaL_tolstring(L, i, nullptr);
        luaL_addvalue(&line);
    }
    luaL_pushresult(&line);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    SessionMessage(std::string(text, length));
    return 0;
}

// exit(code): the session ends with the code (true 0, false 1, none 0), as os.exit does here.
int Exit(lua_State* L)
{
    int code = 0;
    if (lua_isboolean(L, 1)) {
        code = lua_toboolean(L, 1) ? 0 : 1;
    } else if (!lua_isnoneornil(L, 1)) {
        code = static_cast<int>(luaL_checkinteger(L, 1));
    }
    Script.ExitCode = static_cast<uint8_t>(code & 0xFF);
    if (L != Script.Thread)
        return luaL_error(L, "mordak: only the script itself exits, never a coroutine");
    Script.Wait = ScriptWait::Exit;
    return lua_yield(L, 0);
}

// ---- The host's tools (host/tools/host_tools.h)
// --------------------------------------------------

// The protocols of send_file and receive_file, by the names a script gives them.
bool ProtocolNamed(lua_State* L, int index, TransferProtocol& protocol)
{
    static constexpr std::pair<std::string_view, TransferProtocol> Protocols[] = {
        {"zmodem", TransferProtocol::Zmodem},      {"ymodem", TransferProtocol::Ymodem},
        {"xmodem", TransferProtocol::Xmodem},      {"xmodem-crc", TransferProtocol::XmodemCrc},
        {"xmodem-1k", TransferProtocol::Xmodem1k},
    };
    const std::string_view name = luaL_optstring(L, index, "zmodem");
    for (const auto& [known, value] : Protocols) {
        if (known == name) {
            protocol = value;
            return true;
        }
    }
    return false;
}

// A tool's outcome as the script gets it: true, or false and what went wrong.
int Outcome(lua_State* L, bool done, const std::string& message)
{
    lua_pushboolean(L, done);
    if (done) return 1;
    lua_pushlstring(L, message.data(), message.size());
    return 2;
}

// brk(ms): a break on the program's line (default the short one, 250 ms).
int Brk(lua_State* L)
{
    const uint64_t millis = lua_isnoneornil(L, 1) ? ShortBreakMillis : MillisOf(L, 1, "brk") / 1000;
    std::string message;
    const bool sent = SendLineBreak(ProgramsLine(), static_cast<uint32_t>(millis), message);
    return Outcome(L, sent, message);
}

// send_file(path, protocol): sends a file through lrzsz (zmodem, ymodem, xmodem, xmodem-crc,
// xmodem-1k; default zmodem) with the machine paused, as the host key's menu does.
int SendFileCall(lua_State* L)
{
    const char* path = luaL_checkstring(L, 1);
    TransferProtocol protocol{};
    if (!ProtocolNamed(L, 2, protocol))
        return luaL_error(L, "send_file: no protocol is named %s", luaL_checkstring(L, 2));
    const ProgramResult result = SendFile(ProgramsLine(), protocol, path);
    return Outcome(L, result.Outcome == ProgramOutcome::Done, result.Message);
}

// receive_file(protocol, name): receives into the download directory (name: what an XMODEM file
// is called).
int ReceiveFileCall(lua_State* L)
{
    TransferProtocol protocol{};
    if (!ProtocolNamed(L, 1, protocol))
        return luaL_error(L, "receive_file: no protocol is named %s", luaL_checkstring(L, 1));
    const ProgramResult result = ReceiveFile(ProgramsLine(), protocol, luaL_optstring(L, 2, ""));
    return Outcome(L, result.Outcome == ProgramOutcome::Done, result.Message);
}

constexpr luaL_Reg Functions[] = {
    {"expect", ExpectScreen},
    {"expect_bytes", ExpectBytes},
    {"send", Send},
    {"key", Key},
    {"quiet", Quiet},
    {"sleep", Sleep},
    {"screen", Screen},
    {"row", Row},
    {"cursor", Cursor},
    {"attributes", Attributes},
    {"log", Log},
    {"exit", Exit},
    {"brk", Brk},
    {"send_file", SendFileCall},
    {"receive_file", ReceiveFileCall},
    {nullptr, nullptr},
};

}  // namespace

void OpenScriptApi(lua_State* L)
{
    luaL_newlib(L, Functions);
    lua_pushinteger(L, ScriptApiVersion);
    lua_setfield(L, -2, "version");
    lua_pushstring(L, MORDAK_VERSION);
    lua_setfield(L, -2, "release");
    lua_pushnumber(L, DefaultTimeoutSeconds);
    lua_setfield(L, -2, "timeout");
    lua_setglobal(L, "mordak");
    // os.exit would leave without the exit chain (the terminal raw, the lines unrestored): here
    // it is mordak.exit.
    lua_getglobal(L, "os");
    lua_pushcfunction(L, Exit);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 1);
}
