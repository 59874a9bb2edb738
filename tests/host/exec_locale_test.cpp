// A program on an exec: line writes for a VT100, which shows single bytes: its character type is
// the C locale whatever the user's own is, and the rest of the user's locale stays in force.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "host/command_line.h"
#include "host/event_pump.h"
#include "host/lines/com_lines.h"
#include "host/lines/lines.h"

namespace {

constexpr uint16_t Com1Data = 0x3F8;
constexpr uint16_t Com1LineStatus = 0x3FD;

// Runs `command` on COM1 and returns what it wrote, up to `wanted` or the end of the program.
std::string RunOnExecLine(const std::string& command, const std::string& wanted)
{
    MachineOptions options;
    std::string message;
    EXPECT_TRUE(ParseLine("exec:" + command, options.Lines[0], message)) << message;
    EXPECT_TRUE(OpenLines(options, message)) << message;
    MachineConfig config = MachineConfigFor(options);
    config.RealTime = false;
    PowerOn(config, HostHooks());
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && got.find(wanted) == std::string::npos) {
        uint16_t key = 0;
        BiosKeyStatus(key);  // the UART takes a byte from the line at each status call
        if (PortIn(Com1LineStatus) & 0x01) {
            got += static_cast<char>(PortIn(Com1Data));
            continue;
        }
        if (LineFd(1) < 0 && LineQueued(1) == 0) break;
        pollfd wait{LineFd(1), POLLIN, 0};
        poll(&wait, 1, 20);
    }
    return got;
}

const char ShowLocale[] = "echo \"[$LC_ALL][$LC_CTYPE][$LANG][$LC_TIME]end\"";

TEST(ExecLocale, CharacterTypeIsCAndTheUsersLanguageStays)
{
    unsetenv("LC_ALL");
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_CTYPE", "C.UTF-8", 1);
    setenv("LC_TIME", "POSIX", 1);
    std::string got = RunOnExecLine(ShowLocale, "end");
    EXPECT_NE(got.find("[][C][C.UTF-8][POSIX]end"), std::string::npos) << got;
}

TEST(ExecLocale, AnLcAllBecomesLangSoItCannotOverrideTheCharacterType)
{
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("LANG", "POSIX", 1);
    setenv("LC_TIME", "POSIX", 1);
    std::string got = RunOnExecLine(ShowLocale, "end");
    EXPECT_NE(got.find("[][C][C.UTF-8][]end"), std::string::npos) << got;
}

}  // namespace
