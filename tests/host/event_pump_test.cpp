// The event pump between the user's terminal and the BIOS keyboard buffer: keys wait in the
// host's queue while the 15-key buffer is full, so a paste arrives whole and in order, and a
// lone ESC becomes the Esc key once the terminal has sent nothing for a moment; F10 goes ahead
// of a paste.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/event_pump.h"
#include "host/key_decoder.h"
#include "host/lines/com_lines.h"

namespace {

void PowerOnWithoutLines()
{
    MachineOptions options;
    std::string message;
    ParseLine("none", options.Lines[0], message);
    OpenLines(options, message);
    PowerOn(MachineConfigFor(options), HostHooks());
    ResetKeyDecoder();
}

TEST(EventPump, PasteOfSeveralKilobytesArrivesWhole)
{
    PowerOnWithoutLines();
    std::string paste;
    for (int i = 0; paste.size() < 6000; ++i) paste += "line " + std::to_string(i) + "\r";
    TerminalBytes(reinterpret_cast<const uint8_t*>(paste.data()), paste.size());
    EXPECT_EQ(HostKeysWaiting(), paste.size());
    std::string typed;
    while (typed.size() < paste.size()) typed += static_cast<char>(BiosReadKey() & 0xFF);
    EXPECT_EQ(typed, paste);
    EXPECT_EQ(HostKeysWaiting(), 0u);
    EXPECT_EQ(KeyboardWaiting(), 0u);
}

// F10 typed while a paste waits for the BIOS buffer goes ahead of the paste's keys (behind an
// earlier F10), and the paste still arrives whole and in order after it; after a few keys typed
// by hand (Esc to leave a setup screen) it keeps its place.
TEST(EventPump, F10GoesAheadOfAQueuedPaste)
{
    PowerOnWithoutLines();
    const std::string byHand = "ab\x1b\x1b[21~";
    TerminalBytes(reinterpret_cast<const uint8_t*>(byHand.data()), byHand.size());
    for (const uint16_t key : {0x1E61, 0x3062, 0x011B, 0x4400}) EXPECT_EQ(BiosReadKey(), key);

    std::string paste;
    for (int i = 0; paste.size() < 3000; ++i) paste += "line " + std::to_string(i) + "\r";
    const std::string f10 = "\x1b[21~";
    const std::string typed = paste + f10 + paste + f10;
    TerminalBytes(reinterpret_cast<const uint8_t*>(typed.data()), typed.size());
    EXPECT_EQ(BiosReadKey(), 0x4400);
    EXPECT_EQ(BiosReadKey(), 0x4400);
    std::string received;
    while (received.size() < 2 * paste.size()) received += static_cast<char>(BiosReadKey() & 0xFF);
    EXPECT_EQ(received, paste + paste);
    EXPECT_EQ(HostKeysWaiting(), 0u);
}

TEST(EventPump, LoneEscReachesTheBiosAfterThePause)
{
    PowerOnWithoutLines();
    const uint8_t escape[] = {0x1B};
    TerminalBytes(escape, sizeof escape);
    EXPECT_EQ(KeyboardWaiting(), 0u) << "not before the pause";
    EXPECT_EQ(BiosReadKey(), 0x011B);
    const uint8_t f10[] = {0x1B, '[', '2', '1', '~'};
    TerminalBytes(f10, sizeof f10);
    EXPECT_EQ(BiosReadKey(), 0x4400) << "a whole sequence needs no pause";
}

}  // namespace
