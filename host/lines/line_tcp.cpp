// tcp:HOST:PORT: a raw TCP connection, made when the line is opened. When the far end closes it
// the line falls silent; it is not made again.
#include <unistd.h>

#include <vector>

#include "host/lines/lines.h"
#include "host/lines/tcp_connect.h"

namespace {

bool OpenTcp(uint8_t /*com*/, HostLine& line, std::string& message)
{
    std::vector<RemoteAddress> addresses;
    if (!LookUpRemote(line.Wiring.Target, line.Wiring.Port, addresses, message)) return false;
    line.Fd = ConnectWaiting(addresses, message);
    if (line.Fd < 0) return false;
    SendAtOnce(line.Fd);
    return true;
}

void EndTcp(uint8_t com, HostLine& line)
{
    close(line.Fd);
    line.Fd = -1;
    ShowLineState(com, "the far end closed the connection");
}

void CloseTcp(uint8_t /*com*/, HostLine& line)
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
