// A real ser2net of the tests on 127.0.0.1, serving a device (a pseudo-terminal standing for a
// remote serial port) with RFC 2217. Tests that need it are skipped where ser2net is not
// installed (tools/install-deps.sh installs it as root).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace reliability {

inline std::string Ser2netPath()
{
    for (const char* path : {"/usr/sbin/ser2net", "/usr/bin/ser2net", "/usr/local/sbin/ser2net"}) {
        if (access(path, X_OK) == 0) return path;
    }
    return "";
}

inline bool Listening(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// ser2net serving `device` on `port` with RFC 2217, from a configuration given on its command
// line; it starts the device at `defaults` (9600 bit/s, 8N1 unless given, as ser2net writes
// them), and `options` are the connection's own (such as max-connections), one "key: value" each.
class Ser2net {
public:
    Ser2net(std::string device, uint16_t port, std::string defaults = "9600n81",
            std::vector<std::string> options = {})
        : device_(std::move(device)),
          port_(port),
          defaults_(std::move(defaults)),
          options_(std::move(options))
    {
    }
    ~Ser2net() { Stop(); }
    bool Start()
    {
        std::string config = "connection: &com1#  accepter: telnet(rfc2217),tcp,127.0.0.1," +
                             std::to_string(port_) + "#  connector: serialdev," + device_ + "," +
                             defaults_ + ",local";
        if (!options_.empty()) config += "#  options:";
        for (const std::string& option : options_) config += "#    " + option;
        const std::string binary = Ser2netPath();
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execl(binary.c_str(), "ser2net", "-n", "-u", "-Y", config.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            if (Listening(port_)) return true;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            usleep(20'000);
        }
        return false;
    }
    void Stop()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    std::string device_;
    uint16_t port_;
    std::string defaults_;
    std::vector<std::string> options_;
    pid_t pid_ = -1;
};

}  // namespace reliability
