// Real programs on an exec: line read MORDAK's keys through the description it gives them: the
// user's F1-F4 (as an xterm sends them) reach nano and htop as the keys they label. Skipped
// where the program is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/real_run.h"

namespace {

using reliability::RealRun;

constexpr std::string_view XtermF1 = "\x1bOP";
constexpr std::string_view XtermF4 = "\x1bOS";

bool Installed(const std::string& program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(RealProgramKeys, NanoOpensItsHelpOnF1)
{
    if (!RealRun::Available() || !Installed("nano")) GTEST_SKIP() << "no mordak or no nano";
    RealRun run;
    ASSERT_TRUE(run.Start({"--com1", "exec:nano --ignorercfiles notes.txt"}));
    ASSERT_TRUE(run.WaitForText("^G Help")) << RealRun::Drawn(run.Output());
    run.ForgetOutput();
    run.Type(XtermF1);
    EXPECT_TRUE(run.WaitForText("Main nano help text")) << RealRun::Drawn(run.Output());
    run.Type(reliability::XtermF10);
    EXPECT_EQ(run.WaitForExit(), 0);
}

TEST(RealProgramKeys, HtopTakesF1ToF4AsLabelled)
{
    if (!RealRun::Available() || !Installed("htop")) GTEST_SKIP() << "no mordak or no htop";
    RealRun run;
    // A home of its own, so that htop's settings file is neither read nor written elsewhere.
    ASSERT_TRUE(run.Start({"--com1", "exec:HOME=$PWD htop"}));
    ASSERT_TRUE(run.WaitForText("F1Help")) << RealRun::Drawn(run.Output());
    const struct {
        std::string_view Key;
        const char* Shows;
    } keys[] = {
        {XtermF1, "CPU usage bar"},                 // the help screen
        {reliability::XtermF2, "Display options"},  // setup
        {reliability::XtermF3, "Search:"},
        {XtermF4, "Filter:"},
    };
    for (const auto& key : keys) {
        run.ForgetOutput();
        run.Type(key.Key);
        EXPECT_TRUE(run.WaitForText(key.Shows)) << key.Shows << RealRun::Drawn(run.Output());
        run.Type(reliability::XtermEsc);  // back to the process list
        run.Drain(300);
    }
    run.Type(reliability::XtermF10);
    EXPECT_EQ(run.WaitForExit(), 0);
}

}  // namespace
