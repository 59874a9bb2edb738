// make fuzz's runner with several workers and a build directory named relative to where it was
// started: the workers run in their log directory, so the runner must have made the build path
// absolute first. A stand-in fuzzer records where it ran and writes the statistics a worker
// writes; the runner must find it, sum its figures and succeed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string RunCommand(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    status = pclose(pipe);
    return output;
}

TEST(FuzzRunner, SeveralWorkersWithARelativeBuildDirectory)
{
    const fs::path runner = fs::path(MORDAK_SOURCE_DIR) / "fuzz" / "run.sh";
    ASSERT_TRUE(fs::exists(runner));
    char pattern[] = "/tmp/mordak-fuzz-runner-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path scratch = pattern;
    fs::create_directories(scratch / "build");
    const fs::path fuzzer = scratch / "build" / "key_bytes_fuzzer";
    std::ofstream(fuzzer) << "#!/bin/sh\n"
                             "pwd > \"$(dirname \"$0\")/ran-in\"\n"
                             "printf 'stat::number_of_executed_units: 21\\n"
                             "stat::average_exec_per_sec: 7\\n' > fuzz-0.log\n"
                             "cp fuzz-0.log fuzz-1.log\n";
    fs::permissions(fuzzer, fs::perms::owner_all);
    int status = -1;
    const std::string output =
        RunCommand("cd '" + scratch.string() + "' && FUZZ_JOBS=2 FUZZ_SECONDS=1 bash '" +
                       runner.string() + "' build key_bytes 2>&1",
                   status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("key_bytes: 42 executions, 14 a second"), std::string::npos) << output;
    std::ifstream ranIn(scratch / "build" / "ran-in");
    std::string directory;
    std::getline(ranIn, directory);
    EXPECT_EQ(fs::path(directory), scratch / "build" / "logs" / "key_bytes");
    fs::remove_all(scratch);
}

}  // namespace
