// tcp:HOST:PORT: a raw TCP connection, made when the line is opened. When the far end closes it
// the line falls silent; it is not made again.
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "host/lines/lines.h"

namespace {

constexpr int ConnectTimeoutMillis = 10'000;

// One address: a non-blocking connect, waited for at most ConnectTimeoutMillis.
int ConnectTo(const addrinfo& address, int& error)
{
    int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                    address.ai_protocol);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (connect(fd, address.ai_addr, address.ai_addrlen) < 0) {
        if (errno != EINPROGRESS) {
            error = errno;
            close(fd);
            return -1;
        }
        pollfd wait{fd, POLLOUT, 0};
        int ready;
        do {
            ready = poll(&wait, 1, ConnectTimeoutMillis);
        } while (ready < 0 && errno == EINTR);
        socklen_t length = sizeof error;
        if (ready <= 0) {
            error = ETIMEDOUT;
        } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) {
            error = errno;
        }
        if (error != 0) {
            close(fd);
            return -1;
        }
    }
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // keys go out as typed
    return fd;
}

}  // namespace

bool OpenTcpLine(HostLine& line, std::string& message)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    int found = getaddrinfo(line.Spec.Target.c_str(), line.Spec.Port.c_str(), &hints, &addresses);
    if (found != 0) {
        message = std::string("cannot find ") + line.Spec.Target + ": " + gai_strerror(found);
        return false;
    }
    int error = ECONNREFUSED;
    for (addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
        line.Fd = ConnectTo(*address, error);
        if (line.Fd >= 0) break;
    }
    freeaddrinfo(addresses);
    if (line.Fd < 0) {
        message = std::string("cannot connect: ") + std::strerror(error);
        return false;
    }
    return true;
}

namespace {

bool OpenTcp(uint8_t, HostLine& line, std::string& message)
{
    return OpenTcpLine(line, message);
}

void EndTcp(uint8_t com, HostLine& line)
{
    close(line.Fd);
    line.Fd = -1;
    ShowLineState(com, "the far end closed the connection");
}

void CloseTcp(uint8_t, HostLine& line)
{
    if (line.Fd >= 0) close(line.Fd);
    line.Fd = -1;
}

}  // namespace

const LineOperations TcpLineOperations = {
    .Open = OpenTcp,
    .End = EndTcp,
    .Close = CloseTcp,
    .Socket = true,
};
