// The keys a script names and types: each name's BIOS key code, through the same tables as the
// user's terminal's keys, and the text that no PC key types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/session/script.h"

namespace {

TEST(ScriptKeys, EachNameIsItsBiosKey)
{
    struct Case {
        const char* Name;
        uint16_t Code;
    } cases[] = {
        {"F1", 0x3B00},
        {"f10", 0x4400},
        {"Shift+F1", 0x5400},
        {"Ctrl+F10", 0x6700},
        {"Alt+F10", 0x7100},
        {"Up", 0x4800},
        {"Ctrl+Left", 0x7300},
        {"PgDn", 0x5100},
        {"Del", 0x5300},
        {"Enter", 0x1C0D},
        {"Esc", 0x011B},
        {"Backspace", 0x0E08},
        {"Tab", 0x0F09},
        {"Shift+Tab", 0x0F00},
        {"KP5", 0x4C35},
        {"KP+", 0x4E2B},
        {"KPEnter", 0x1C0D},
        {"a", 0x1E61},
        {"A", 0x1E41},
        {"Ctrl+c", 0x2E03},
        {"alt+ctrl+x", 0x2D00},
        {"Alt+1", 0x7800},
        {"F11", 0},
        {"F0", 0},
        {"Shift+KP1", 0},
        {"Hyper+x", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyCodeByName(c.Name), c.Code) << c.Name;
    }
}

TEST(ScriptKeys, TextIsTypedKeyByKeyAndCrLfIsOneEnter)
{
    std::vector<uint16_t> keys;
    std::string untypable;
    ASSERT_TRUE(KeysForText("ls -l\r\n\x03\xC3\xA9", keys, untypable));
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x266C, 0x1F73, 0x3920, 0x0C2D, 0x266C, 0x1C0D, 0x2E03,
                                           0x0082}));
    keys.clear();
    EXPECT_FALSE(KeysForText("1\xE2\x82\xAC", keys, untypable));  // the euro sign
    EXPECT_EQ(untypable, "\xE2\x82\xAC");
}

}  // namespace
