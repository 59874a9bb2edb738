// The user's keys while the host has the terminal: read and decoded here (the PC is paused and
// takes none), with the keys typed after the host key first; signals acted on as the pump does.
// And the line editor of the host's prompts, with Tab completing a file's name.
#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "host/event_pump.h"
#include "host/key_decoder.h"
#include "host/monitor.h"
#include "host/tools/host_tools.h"

namespace {

std::deque<uint16_t> Typed;
uint64_t LastByteMicros = 0;  // when the terminal last sent a byte (WallMicros)

void ActOnSignals()
{
    if (ServiceSignals().Resized) RedrawHostRow();
}

// A lone ESC becomes the Esc key after the decoder's pause.
void PauseEnded()
{
    if (KeyDecoderPending() && WallMicros() >= LastByteMicros + EscapePauseMicros) {
        std::vector<uint16_t> keys;
        DecodeKeyPause(keys);
        Typed.insert(Typed.end(), keys.begin(), keys.end());
    }
}

// The common start of the names in `names`.
std::string CommonStart(const std::vector<std::string>& names)
{
    std::string common = names.front();
    for (const std::string& name : names) {
        size_t n = 0;
        while (n < common.size() && n < name.size() && common[n] == name[n]) ++n;
        common.resize(n);
    }
    return common;
}

// Tab: the file name at the end of `text` completed as far as the directory's names agree,
// with a slash after a directory's.
void CompletePath(std::string& text)
{
    const size_t slash = text.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : text.substr(0, slash + 1);
    const std::string start = slash == std::string::npos ? text : text.substr(slash + 1);
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (name.rfind(start, 0) == 0 && (start.rfind('.', 0) == 0 || name[0] != '.'))
            names.push_back(name);
    }
    closedir(dir);
    if (names.empty()) return;
    std::string completed = directory + CommonStart(names);
    struct stat info {};
    if (names.size() == 1 && stat(completed.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        completed += '/';
    text = completed;
}

}  // namespace

void ReadHostTerminal()
{
    uint8_t bytes[256];
    const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    if (got > 0) {
        std::vector<uint16_t> keys;
        DecodeKeyBytes(bytes, static_cast<size_t>(got), keys);
        Typed.insert(Typed.end(), keys.begin(), keys.end());
        LastByteMicros = WallMicros();
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        EndForSignal(SIGHUP);  // the terminal has gone
    }
}

void UnreadHostKey(uint16_t key)
{
    Typed.push_front(key);
}

std::vector<uint16_t> TakeUnreadHostKeys()
{
    std::vector<uint16_t> keys;
    for (uint16_t key = 0; TakeTypeahead(key);) keys.push_back(key);
    keys.insert(keys.end(), Typed.begin(), Typed.end());
    Typed.clear();
    return keys;
}

uint16_t TypedHostKey()
{
    uint16_t key = 0;
    if (TakeTypeahead(key)) return key;
    PauseEnded();
    if (Typed.empty()) return 0;
    key = Typed.front();
    Typed.pop_front();
    return key;
}

uint16_t NextHostKey(int millis)
{
    const uint64_t until = millis < 0 ? UINT64_MAX : WallMicros() + uint64_t(millis) * 1000;
    for (;;) {
        ActOnSignals();
        if (const uint16_t key = TypedHostKey()) return key;
        if (!MonitorStarted()) return 0;  // no terminal: no key will come
        const uint64_t now = WallMicros();
        if (now >= until) return 0;
        uint64_t wake = until;
        if (KeyDecoderPending()) wake = std::min(wake, LastByteMicros + EscapePauseMicros);
        int timeout = wake == UINT64_MAX ? -1 : static_cast<int>((wake - now + 999) / 1000);
        pollfd fds[2] = {{MonitorStarted() ? STDIN_FILENO : -1, POLLIN, 0},
                         {SignalFd(), POLLIN, 0}};
        const nfds_t count = SignalFd() >= 0 ? 2 : 1;
        if (poll(fds, count, timeout) > 0 && fds[0].revents != 0) ReadHostTerminal();
    }
}

bool EditOnHostRow(const std::string& prompt, std::string& text, bool paths)
{
    for (;;) {
        // The end of a long line stays in sight.
        std::string shown = prompt + text;
        ShowHostRow(shown, static_cast<int>(shown.size()));
        const uint16_t key = NextHostKey(-1);
        const uint8_t character = key & 0xFF;
        if (key == 0 || key == KeyEsc || key == KeyCtrlC) return false;
        if (key == KeyEnter || character == '\r') return true;
        if (character == 0x08 || character == 0x7F) {
            if (!text.empty()) text.pop_back();
        } else if (character == 0x15) {  // Ctrl+U
            text.clear();
        } else if (character == '\t') {
            if (paths) CompletePath(text);
        } else if (character >= 0x20 && character < 0x7F) {
            text += static_cast<char>(character);
        }
    }
}
