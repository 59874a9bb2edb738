// The user's terminal's bytes as BIOS KeyCodes: one table of what a terminal sends and the keys
// the BIOS buffer gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/key_decoder.h"

namespace {

struct KeyCase {
    const char* Name;
    std::string Bytes;
    std::vector<uint16_t> Keys;
    bool Pause = false;  // the terminal then sends nothing for a while
};

const KeyCase KeyCases[] = {
    // Printable characters with the US layout's scan codes, Shift or not.
    {"lower-case letter", "a", {0x1E61}},
    {"upper-case letter", "Z", {0x2C5A}},
    {"digits and their shifted signs", "1!0)", {0x0231, 0x0221, 0x0B30, 0x0B29}},
    {"space", " ", {0x3920}},
    {"punctuation of the main block",
     "-=[]\\;',./`",
     {0x0C2D, 0x0D3D, 0x1A5B, 0x1B5D, 0x2B5C, 0x273B, 0x2827, 0x332C, 0x342E, 0x352F, 0x2960}},
    {"shifted punctuation",
     "_+{}|:\"<>?~@#$%^&*(",
     {0x0C5F, 0x0D2B, 0x1A7B, 0x1B7D, 0x2B7C, 0x273A, 0x2822, 0x333C, 0x343E, 0x353F, 0x297E,
      0x0340, 0x0423, 0x0524, 0x0625, 0x075E, 0x0826, 0x092A, 0x0A28}},
    // Control characters as the BIOS gives Ctrl+key.
    {"Ctrl+A", "\x01", {0x1E01}},
    {"Ctrl+H is not Backspace when Backspace sends DEL", "\x08", {0x2308}},
    {"Ctrl+J", "\x0A", {0x240A}},
    {"Ctrl+Z", "\x1A", {0x2C1A}},
    {"Ctrl+2", std::string("\0", 1), {0x0300}},
    {"Ctrl+backslash, Ctrl+bracket, Ctrl+6, Ctrl+minus",
     "\x1C\x1D\x1E\x1F",
     {0x2B1C, 0x1B1D, 0x071E, 0x0C1F}},
    {"Ctrl+left bracket reported with its modifier", "\x1B[91;5u", {0x1A1B}},
    {"Backspace (DEL)", "\x7F", {0x0E08}},
    {"Return", "\r", {0x1C0D}},
    {"Tab", "\t", {0x0F09}},
    {"Shift+Tab", "\x1B[Z", {0x0F00}},
    // Esc alone, after a pause; Esc twice.
    {"lone Esc after a pause", "\x1B", {0x011B}, true},
    {"lone Esc waits for the pause", "\x1B", {}},
    {"Esc pressed twice", "\x1B\x1B", {0x011B, 0x011B}, true},
    {"Esc pressed twice before a cursor key", "\x1B\x1B[A", {0x011B, 0x4800}},
    // Esc and a key in one burst (a fast typist, a paste, or Alt+key, which the terminal sends
    // the same way): the Esc key, then the key itself.
    {"Esc then a letter",
     "\x1B"
     "x",
     {0x011B, 0x2D78}},
    {"Esc then colon and Return as vi is left",
     "\x1B:wq\r",
     {0x011B, 0x273A, 0x1177, 0x1071, 0x1C0D}},
    {"Esc then a digit, minus and Return",
     "\x1B"
     "1\x1B-\x1B\r",
     {0x011B, 0x0231, 0x011B, 0x0C2D, 0x011B, 0x1C0D}},
    {"Esc then a control character and DEL", "\x1B\x01\x1B\x7F", {0x011B, 0x1E01, 0x011B, 0x0E08}},
    {"Esc then a character of code page 437", "\x1B\xC3\xA9", {0x011B, 0x0082}},
    {"Esc then left bracket after a pause", "\x1B[", {0x011B, 0x1A5B}, true},
    {"Esc then O after a pause", "\x1BO", {0x011B, 0x184F}, true},
    {"Esc then O and a letter that is no keypad key", "\x1BOa", {0x011B, 0x184F, 0x1E61}},
    {"Esc then left bracket and a letter that is no key", "\x1B[x", {0x011B, 0x1A5B, 0x2D78}},
    {"Esc then left bracket and Return", "\x1B[\r", {0x011B, 0x1A5B, 0x1C0D}},
    // Function keys F1-F10, with Shift, Ctrl and Alt.
    {"F1-F4", "\x1BOP\x1BOQ\x1BOR\x1BOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
    {"F5-F10",
     "\x1B[15~\x1B[17~\x1B[18~\x1B[19~\x1B[20~\x1B[21~",
     {0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400}},
    {"F1-F4 as ESC [ 11~ ... 14~", "\x1B[11~\x1B[14~", {0x3B00, 0x3E00}},
    {"F1-F5 of the console", "\x1B[[A\x1B[[E", {0x3B00, 0x3F00}},
    {"Shift+F1 and Shift+F10", "\x1B[1;2P\x1B[21;2~", {0x5400, 0x5D00}},
    {"Ctrl+F1 and Ctrl+F10", "\x1B[1;5P\x1B[21;5~", {0x5E00, 0x6700}},
    {"Alt+F1 and Alt+F10", "\x1B[1;3P\x1B[21;3~", {0x6800, 0x7100}},
    {"Alt wins over Ctrl and Shift", "\x1B[15;8~", {0x6C00}},
    {"Shift+F3 in the older form", "\x1BO2R", {0x5600}},
    {"F11 and F12 as the enhanced keyboard has them, for the host key",
     "\x1B[23~\x1B[24~\x1B[24;5~a",
     {0x8500, 0x8600, 0x8A00, 0x1E61}},
    // Cursor and editing keys.
    {"arrows, normal cursor mode", "\x1B[A\x1B[B\x1B[C\x1B[D", {0x4800, 0x5000, 0x4D00, 0x4B00}},
    {"arrows, application cursor mode",
     "\x1BOA\x1BOB\x1BOC\x1BOD",
     {0x4800, 0x5000, 0x4D00, 0x4B00}},
    {"Home and End",
     "\x1B[H\x1B[F\x1BOH\x1BOF\x1B[1~\x1B[4~",
     {0x4700, 0x4F00, 0x4700, 0x4F00, 0x4700, 0x4F00}},
    {"Ins Del PgUp PgDn", "\x1B[2~\x1B[3~\x1B[5~\x1B[6~", {0x5200, 0x5300, 0x4900, 0x5100}},
    {"Ctrl with the cursor keys",
     "\x1B[1;5D\x1B[1;5C\x1B[1;5H\x1B[1;5F\x1B[5;5~\x1B[6;5~",
     {0x7300, 0x7400, 0x7700, 0x7500, 0x8400, 0x7600}},
    {"Shift with an arrow gives the arrow", "\x1B[1;2A", {0x4800}},
    // The numeric keypad in application mode.
    {"keypad digits",
     "\x1BOp\x1BOq\x1BOr\x1BOs\x1BOt\x1BOu\x1BOv\x1BOw\x1BOx\x1BOy",
     {0x5230, 0x4F31, 0x5032, 0x5133, 0x4B34, 0x4C35, 0x4D36, 0x4737, 0x4838, 0x4939}},
    {"keypad period star minus plus", "\x1BOn\x1BOj\x1BOm\x1BOk", {0x532E, 0x372A, 0x4A2D, 0x4E2B}},
    {"keypad comma is the PC's +", "\x1BOl", {0x4E2B}},
    {"keypad Enter and slash", "\x1BOM\x1BOo", {0x1C0D, 0x352F}},
    // What is no key.
    {"a report or a mouse sequence is dropped",
     "\x1B[?1;2c\x1B[<0;1;1M"
     "b",
     {0x3062}},
    {"a sequence broken off by a character", "\x1B[1\x01", {0x1E01}},
    // Characters beyond the keyboard: as entered with Alt and the keypad digits.
    {"a character of code page 437", "\xC3\xA9", {0x0082}},
    {"a character code page 437 lacks",
     "\xE2\x82\xAC"
     "c",
     {0x2E63}},
    {"a stray continuation byte",
     "\x80"
     "d",
     {0x2064}},
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.Name;
}

// "Ctrl+H is not Backspace" as CtrlHIsNotBackspace.
std::string TestName(const char* words)
{
    std::string name;
    bool upper = true;
    for (const char* c = words; *c != '\0'; ++c) {
        bool alnum =
            (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if (!alnum) {
            upper = true;
            continue;
        }
        name += upper && *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 32) : *c;
        upper = false;
    }
    return name;
}

class KeyDecoderTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoderTable, GivesTheBiosKeyCodes)
{
    const KeyCase& c = GetParam();
    ResetKeyDecoder(0x7F);
    std::vector<uint16_t> keys;
    DecodeKeyBytes(reinterpret_cast<const uint8_t*>(c.Bytes.data()), c.Bytes.size(), keys);
    if (c.Pause) DecodeKeyPause(keys);
    EXPECT_EQ(keys, c.Keys) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoderTable, ::testing::ValuesIn(KeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                             return TestName(info.param.Name);
                         });

TEST(KeyDecoder, BackspaceSendingBsMakesDelTheCtrlBackspace)
{
    ResetKeyDecoder(0x08);
    std::vector<uint16_t> keys;
    const uint8_t bytes[] = {0x08, 0x7F};
    DecodeKeyBytes(bytes, sizeof bytes, keys);
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x0E08, 0x0E7F}));
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsOneKey)
{
    ResetKeyDecoder();
    std::vector<uint16_t> keys;
    const uint8_t first[] = {0x1B, '[', '1'};
    const uint8_t second[] = {'5', '~'};
    DecodeKeyBytes(first, sizeof first, keys);
    EXPECT_TRUE(KeyDecoderPending());
    DecodeKeyBytes(second, sizeof second, keys);
    EXPECT_FALSE(KeyDecoderPending());
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x3F00}));
}

}  // namespace
