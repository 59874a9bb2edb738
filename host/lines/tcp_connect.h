// The TCP connection of the lines that reach a host (tcp:, rfc2217:): HOST:PORT looked up, and a
// connection made to the first of its addresses that takes it.
#pragma once

#include <sys/socket.h>

#include <string>
#include <vector>

// One of HOST's addresses as the lookup gave it, kept for connecting again later.
struct RemoteAddress {
    sockaddr_storage Bytes{};
    socklen_t Length = 0;
    int Family = 0;
    int Protocol = 0;
};

// Looks HOST and PORT up, or returns false with "cannot find HOST: why".
bool LookUpRemote(const std::string& host, const std::string& port,
                  std::vector<RemoteAddress>& addresses, std::string& message);

// A non-blocking connection to `address`: the socket, connected or on its way (`done` tells),
// or -1 with `error`.
int StartConnect(const RemoteAddress& address, bool& done, int& error);
// The outcome of a connection on its way that poll() reported: 0 when it is made.
int ConnectOutcome(int fd);

// Connects to the first of `addresses` that takes the connection within 10 s: the socket, or -1
// with "cannot connect: why" (the last address's failure).
int ConnectWaiting(const std::vector<RemoteAddress>& addresses, std::string& message);

// A connection carries keys as they are typed, each in its own segment.
void SendAtOnce(int fd);
