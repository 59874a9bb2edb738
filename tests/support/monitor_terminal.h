// The machine powered on and the monitor started on a 30x100 pseudo-terminal that takes the
// place of standard input and output for the test: the user's terminal as the monitor's tests
// see it, every byte drawn there to be read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/monitor.h"
#include "platform/machine.h"
#include "tests/support/pseudo_terminal.h"

class MonitorOnTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Terminal.Open(30, 100, true));
        std::fflush(stdout);
        SavedIn = dup(STDIN_FILENO);
        SavedOut = dup(STDOUT_FILENO);
        dup2(Terminal.Slave, STDIN_FILENO);
        dup2(Terminal.Slave, STDOUT_FILENO);
        setenv("TERM", "xterm-256color", 1);
        PowerOn(MachineConfig{}, MachineHooks{});
        std::string message;
        Started = StartMonitor(message);
        DrawMonitor();
        TakeDrawn();
    }

    void TearDown() override { Finish(); }

    // What a test's own monitor needs undone before the monitor stops.
    virtual void BeforeStop() {}

    // The monitor stopped and standard input and output given back, so that what the test
    // reports after it reaches the test's own output.
    void Finish()
    {
        if (Terminal.Master < 0) return;
        BeforeStop();
        StopMonitor();
        TakeDrawn();
        std::fflush(stdout);
        dup2(SavedIn, STDIN_FILENO);
        dup2(SavedOut, STDOUT_FILENO);
        close(SavedIn);
        close(SavedOut);
        Terminal.Close();
    }

    // Everything written to the user's terminal since the last call.
    std::string TakeDrawn()
    {
        std::fflush(stdout);
        std::string got;
        char buffer[65536];
        for (ssize_t n; (n = read(Terminal.Master, buffer, sizeof buffer)) > 0;)
            got.append(buffer, static_cast<size_t>(n));
        return got;
    }

    PseudoTerminal Terminal;  // the user's terminal
    int SavedIn = -1, SavedOut = -1;
    bool Started = false;
};
