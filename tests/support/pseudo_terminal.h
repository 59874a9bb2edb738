// The tests' one pseudo-terminal pair: the slave side stands for a serial device or for the
// user's terminal and is reached by its path; the master side is the test, as the device's far
// end or as the user. Both sides are closed when it goes.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

struct PseudoTerminal {
    int Master = -1;
    int Slave = -1;
    std::string SlavePath;

    PseudoTerminal() = default;
    ~PseudoTerminal() { Close(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Opens a new pair, of `rows` x `columns` when given (a terminal's size), the master side
    // non-blocking when asked; false when the system has no pseudo-terminal to give.
    bool Open(unsigned short rows = 0, unsigned short columns = 0, bool nonBlocking = false)
    {
        Close();
        char name[256] = {};
        winsize size{};
        size.ws_row = rows;
        size.ws_col = columns;
        if (openpty(&Master, &Slave, name, nullptr, rows != 0 ? &size : nullptr) != 0) {
            Master = Slave = -1;
            return false;
        }
        SlavePath = name;
        if (nonBlocking) fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
        return true;
    }
    // The far end hangs up: the slave side reads end of file.
    void CloseMaster()
    {
        if (Master >= 0) close(Master);
        Master = -1;
    }
    void CloseSlave()
    {
        if (Slave >= 0) close(Slave);
        Slave = -1;
    }
    void Close()
    {
        CloseSlave();
        CloseMaster();
    }
};
