// A listener of the tests on 127.0.0.1 for the lines that connect (tcp:, rfc2217:), on a port
// of the system's choosing or a given one. Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

inline constexpr int PatienceMillis = 20'000;  // for programs and connections outside the test

struct LoopbackListener {
    int Fd = -1;
    uint16_t Port = 0;
    explicit LoopbackListener(uint16_t port = 0)
    {
        Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        socklen_t length = sizeof address;
        if (bind(Fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(Fd, 1) != 0)
            return;
        getsockname(Fd, reinterpret_cast<sockaddr*>(&address), &length);
        Port = ntohs(address.sin_port);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    // The next connection, or -1 when none comes within `millis` (0: only one already waiting).
    int Accept(int millis = PatienceMillis) const
    {
        pollfd wait{Fd, POLLIN, 0};
        if (poll(&wait, 1, millis) != 1) return -1;
        return accept4(Fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    ~LoopbackListener()
    {
        if (Fd >= 0) close(Fd);
    }
};
