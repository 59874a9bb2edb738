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
#include "tests/host/wired_line.h"

namespace {

// Runs `command` on COM1 and returns what it wrote, up to `wanted` or the end of the program.
std::string RunOnExecLine(const std::string& command, const std::string& wanted)
{
    Wire("exec:" + command);
    return ReceiveUntil(wanted);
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
