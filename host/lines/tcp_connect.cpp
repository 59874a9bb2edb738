// HOST:PORT looked up, and the non-blocking connects of tcp: and rfc2217: lines: at the open a
// connection is waited for (at most 10 s an address); an rfc2217: line that connects again
// starts one and looks at it later itself.
#include "host/lines/tcp_connect.h"

#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int ConnectTimeoutMillis = 10'000;

}  // namespace

bool LookUpRemote(const std::string& host, const std::string& port,
                  std::vector<RemoteAddress>& addresses, std::string& message)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int lookup = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (lookup != 0) {
        message = std::string("cannot find ") + host + ": " + gai_strerror(lookup);
        return false;
    }
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        RemoteAddress address;
        if (a->ai_addrlen > sizeof address.Bytes) continue;
        std::memcpy(&address.Bytes, a->ai_addr, a->ai_addrlen);
        address.Length = a->ai_addrlen;
        address.Family = a->ai_family;
        address.Protocol = a->ai_protocol;
        addresses.push_back(address);
    }
    freeaddrinfo(found);
    return true;
}

int StartConnect(const RemoteAddress& address, bool& done, int& error)
{
    int fd = socket(address.Family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, address.Protocol);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    done = connect(fd, reinterpret_cast<const sockaddr*>(&address.Bytes), address.Length) == 0;
    if (!done && errno != EINPROGRESS) {
        error = errno;
        close(fd);
        return -1;
    }
    return fd;
}

int ConnectOutcome(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return errno;
    return error;
}

int ConnectWaiting(const std::vector<RemoteAddress>& addresses, std::string& message)
{
    int error = ECONNREFUSED;
    for (const RemoteAddress& address : addresses) {
        bool done = false;
        int fd = StartConnect(address, done, error);
        if (fd < 0) continue;
        if (!done) {
            pollfd wait{fd, POLLOUT, 0};
            int ready;
            do {
                ready = poll(&wait, 1, ConnectTimeoutMillis);
            } while (ready < 0 && errno == EINTR);
            error = ready <= 0 ? ETIMEDOUT : ConnectOutcome(fd);
            if (error != 0) {
                close(fd);
                continue;
            }
        }
        return fd;
    }
    message = std::string("cannot connect: ") + std::strerror(error);
    return -1;
}

void SendAtOnce(int fd)
{
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}
