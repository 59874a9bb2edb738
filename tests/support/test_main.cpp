// The main() of every test program: GoogleTest, with the headless machine's watchdog on, so
// that a program that never goes idle fails its test instead of hanging it.
#include <gtest/gtest.h>

#include "tests/support/headless.h"

int main(int argc, char** argv)
{
    SetHeadlessWatchdog(std::chrono::seconds(90));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
