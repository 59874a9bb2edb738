// A file-size limit (ulimit -f) on the process: a write past it must fail as a write, so that the
// program ends through its own fatal error and the exit chain, with the terminal given back,
// instead of being killed by SIGXFSZ. Programs started on a line get the signal's default back.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/event_pump.h"

namespace {

// Two writes of 64 bytes under a limit of 16: the first is cut short, the second fails.
[[noreturn]] void WritePastTheLimit(const std::string& path)
{
    InstallSignalHandlers();
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 16;
    setrlimit(RLIMIT_FSIZE, &limit);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char block[64] = {};
    ssize_t first = write(fd, block, sizeof block);
    ssize_t second = write(fd, block, sizeof block);
    int error = errno;
    unlink(path.c_str());
    std::_Exit(first == 16 && second == -1 && error == EFBIG ? 0 : 3);
}

TEST(FileSizeLimitDeathTest, WritePastTheLimitFailsAndMordakLivesOn)
{
    std::string path =
        (std::filesystem::temp_directory_path() / ("mordak-fsize-" + std::to_string(getpid())))
            .string();
    EXPECT_EXIT(WritePastTheLimit(path), testing::ExitedWithCode(0), "");
}

TEST(FileSizeLimit, ProgramOnALineGetsTheDefaultActionBack)
{
    InstallSignalHandlers();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ResetSignalsInChild();
        struct sigaction action {};
        sigaction(SIGXFSZ, nullptr, &action);
        _exit(action.sa_handler == SIG_DFL ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
