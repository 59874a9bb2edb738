// The host key: the key the user's terminal sends that opens the host's menu instead of reaching
// the PC, and the keys typed after it in the same piece, which are the menu's.
#include <algorithm>
#include <deque>
#include <utility>

#include "host/lines/com_lines.h"
#include "host/tools/host_tools.h"

namespace {

MachineOptions Options;
std::deque<uint16_t> Typeahead;  // keys after the host key, for the menu
bool MenuWanted = false;

}  // namespace

void SetHostToolOptions(const MachineOptions& options)
{
    Options = options;
    WatchForZmodem(options.Zmodem != ZmodemMode::Off);
}

const MachineOptions& HostToolOptions()
{
    return Options;
}

bool TakeHostKey(std::vector<uint16_t>& keys)
{
    const auto hostKey = std::find(keys.begin(), keys.end(), Options.HostKey);
    // The keys of the enhanced keyboard (F11, F12 and their Shift, Ctrl and Alt forms, 85h-8Ch)
    // do not reach the PC, whose BIOS has none of them.
    const auto enhanced = [](uint16_t key) { return (key & 0xFF) == 0 && (key >> 8) >= 0x85; };
    if (hostKey == keys.end()) {
        std::erase_if(keys, enhanced);
        return false;
    }
    Typeahead.insert(Typeahead.end(), hostKey + 1, keys.end());
    keys.erase(hostKey, keys.end());
    std::erase_if(keys, enhanced);
    MenuWanted = true;
    return true;
}

bool TakeTypeahead(uint16_t& key)
{
    if (Typeahead.empty()) return false;
    key = Typeahead.front();
    Typeahead.pop_front();
    return true;
}

bool HostKeyWaiting()
{
    return MenuWanted;
}

bool TakeHostKeyPress()
{
    return std::exchange(MenuWanted, false);
}
