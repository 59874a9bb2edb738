// A board's cable for the real runs behind a real ser2net (tests/support/ser2net_server.h): a
// socat pseudo-terminal pair, of which ser2net opens one end as its device while the test is the
// board at the other end; another user's client of the same port; and stty reading a device's
// settings as a user reads them. Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace reliability {

inline std::string InstalledProgram(const std::vector<const char*>& paths)
{
    for (const char* path : paths) {
        if (access(path, X_OK) == 0) return path;
    }
    return "";
}

inline std::string SocatPath()
{
    return InstalledProgram({"/usr/bin/socat", "/usr/local/bin/socat"});
}

// A connection to 127.0.0.1:`port` that the test holds, as another user's client; -1 when none.
inline int ConnectTo(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// A child process with its standard streams on /dev/null, ended with SIGTERM.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    bool Start(const std::vector<std::string>& arguments)
    {
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return true;
    }
    bool Running()
    {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
        return pid_ > 0;
    }
    void Stop()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Waits at most 30 s for `holds`, a little at a time.
template <typename Condition>
bool WaitAWhile(Condition holds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        if (holds()) return true;
        usleep(20'000);
    }
    return holds();
}

// A board's cable as two pseudo-terminals joined by socat: Device() is the end ser2net (or
// mordak) opens, the test is the board on the other end (FarEnd(), raw and non-blocking).
class SocatCable {
public:
    SocatCable()
    {
        directory_ = std::filesystem::temp_directory_path() /
                     ("mordak-cable-" + std::to_string(getpid()) + "-" +
                      std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFF));
        std::filesystem::create_directories(directory_);
    }
    ~SocatCable()
    {
        if (far_ >= 0) close(far_);
        process_.Stop();
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    SocatCable(const SocatCable&) = delete;
    SocatCable& operator=(const SocatCable&) = delete;

    bool Start()
    {
        const std::string device = Device();
        const std::string board = (directory_ / "board").string();
        if (!process_.Start({SocatPath(), "pty,rawer,link=" + device, "pty,rawer,link=" + board}))
            return false;
        if (!WaitAWhile(
                [&] { return std::filesystem::exists(device) && std::filesystem::exists(board); }))
            return false;
        far_ = open(board.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (far_ < 0) return false;
        termios t{};
        tcgetattr(far_, &t);
        cfmakeraw(&t);
        tcsetattr(far_, TCSANOW, &t);
        return true;
    }
    std::string Device() const { return (directory_ / "device").string(); }
    int FarEnd() const { return far_; }

private:
    std::filesystem::path directory_;
    ChildProcess process_;
    int far_ = -1;
};

// What `stty ARGUMENTS` prints for the terminal `path` (stty -F), or for the terminal already
// open as `fd` when `path` is empty (stty on its standard input: a device held exclusively
// cannot be opened again by its path).
inline std::string Stty(const std::string& path, const std::vector<std::string>& arguments,
                        int fd = -1)
{
    int out[2];
    if (pipe(out) != 0) return "";
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        if (fd >= 0) dup2(fd, 0);
        std::vector<std::string> words = {"stty"};
        if (!path.empty()) words.insert(words.end(), {"-F", path});
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execvp("stty", argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[1024];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    waitpid(child, nullptr, 0);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace reliability
