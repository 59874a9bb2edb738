// The mordak binary run as a user runs it: on a pseudo-terminal of 80x25 that stands for the
// user's terminal (TERM=xterm), in a scratch directory of its own, with its standard error
// kept apart. The test keeps a descriptor of the terminal's own side, so it can compare the
// terminal's settings before the start and after the end. Everything mordak draws is read and
// kept as it comes, so that it never waits for the test; every wait is bounded.
#pragma once

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pseudo_terminal.h"

namespace reliability {

namespace fs = std::filesystem;

// Keys as an xterm sends them.
inline constexpr std::string_view XtermF2 = "\x1bOQ";
inline constexpr std::string_view XtermF3 = "\x1bOR";
inline constexpr std::string_view XtermF5 = "\x1b[15~";
inline constexpr std::string_view XtermF7 = "\x1b[18~";
inline constexpr std::string_view XtermF8 = "\x1b[19~";
inline constexpr std::string_view XtermF9 = "\x1b[20~";
inline constexpr std::string_view XtermF10 = "\x1b[21~";
inline constexpr std::string_view XtermEsc = "\x1b";

inline fs::path TestBinary()
{
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    return length > 0 ? fs::path(std::string(self, static_cast<size_t>(length))) : fs::path();
}

// Text as one word of /bin/sh, single quotes inside it kept.
inline std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// What a shell command writes on its standard output.
inline std::string Output(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

inline fs::path BesideTheTests(const std::string& name)
{
    const fs::path self = TestBinary();
    return self.empty() ? fs::path() : self.parent_path() / name;
}

inline std::string ReadWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

inline void WriteWholeFile(const fs::path& path, std::string_view contents)
{
    std::ofstream(path, std::ios::binary)
        .write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

// The settings that matter of a terminal or device, comparable.
inline std::string SettingsOf(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0) return "unreadable: " + std::string(std::strerror(errno));
    std::ostringstream text;
    text << std::hex << "iflag " << t.c_iflag << " oflag " << t.c_oflag << " cflag " << t.c_cflag
         << " lflag " << t.c_lflag << " ispeed " << cfgetispeed(&t) << " ospeed " << cfgetospeed(&t)
         << " cc";
    for (cc_t c : t.c_cc) text << ' ' << static_cast<int>(c);
    return text.str();
}

class RealRun {
public:
    RealRun()
    {
        char pattern[] = "/tmp/mordak-real-run-XXXXXX";
        if (mkdtemp(pattern) != nullptr) directory_ = pattern;
    }
    ~RealRun()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (errors_ >= 0) close(errors_);
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }
    RealRun(const RealRun&) = delete;
    RealRun& operator=(const RealRun&) = delete;

    static bool Available() { return fs::exists(BesideTheTests("mordak")); }
    // Before Start: mordak gets only its standard descriptors and may open at most `count`
    // descriptors in all (ulimit -n).
    void LimitDescriptors(rlim_t count) { descriptorLimit_ = count; }
    const fs::path& Directory() const { return directory_; }

    // Starts mordak with `arguments` in the scratch directory, on a terminal of `rows` rows
    // that calls itself `term`.
    bool Start(const std::vector<std::string>& arguments, const std::string& term = "xterm",
               unsigned short rows = 25)
    {
        if (!terminal_.Open(rows, 80)) return false;
        terminalBefore_ = SettingsOf(terminal_.Slave);
        int errors[2];
        if (pipe(errors) != 0) return false;
        const std::string mordak = BesideTheTests("mordak").string();
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            close(terminal_.Master);
            close(errors[0]);
            login_tty(terminal_.Slave);
            dup2(errors[1], 2);
            close(errors[1]);
            if (chdir(directory_.c_str()) != 0) _exit(126);
            if (descriptorLimit_ > 0) {
                // The leak check of a sanitized build needs descriptors of its own at the end.
                setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
                close_range(3, ~0U, 0);
                rlimit limit{descriptorLimit_, descriptorLimit_};
                if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
            }
            setenv("TERM", term.c_str(), 1);
            setenv("LANG", "C.UTF-8", 1);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>("mordak"));
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(mordak.c_str(), argv.data());
            _exit(127);
        }
        close(errors[1]);
        errors_ = errors[0];
        fcntl(terminal_.Master, F_SETFL, fcntl(terminal_.Master, F_GETFL) | O_NONBLOCK);
        fcntl(errors_, F_SETFL, fcntl(errors_, F_GETFL) | O_NONBLOCK);
        return true;
    }

    pid_t Pid() const { return pid_; }
    const std::string& TerminalBefore() const { return terminalBefore_; }
    std::string TerminalNow() const { return SettingsOf(terminal_.Slave); }
    const std::string& Output() const { return output_; }
    const std::string& Errors() const { return errorText_; }

    void Type(std::string_view bytes)
    {
        size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t n = write(terminal_.Master, bytes.data() + at, bytes.size() - at);
            if (n > 0) {
                at += static_cast<size_t>(n);
            } else {
                Drain(10);
            }
        }
    }

    // Writes as much of `bytes` as the terminal takes now; the count written.
    size_t TypeWithoutWaiting(std::string_view bytes)
    {
        size_t at = 0;
        ssize_t n;
        while (at < bytes.size() &&
               (n = write(terminal_.Master, bytes.data() + at, bytes.size() - at)) > 0) {
            at += static_cast<size_t>(n);
        }
        return at;
    }

    // Reads what mordak drew and wrote on standard error for about `millis` milliseconds.
    void Drain(int millis)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
        do {
            pollfd fds[2] = {{terminal_.Master, POLLIN, 0}, {errors_, POLLIN, 0}};
            if (poll(fds, 2, 10) <= 0) continue;
            char buffer[65536];
            ssize_t n;
            while ((n = read(terminal_.Master, buffer, sizeof buffer)) > 0)
                output_.append(buffer, static_cast<size_t>(n));
            while ((n = read(errors_, buffer, sizeof buffer)) > 0)
                errorText_.append(buffer, static_cast<size_t>(n));
        } while (std::chrono::steady_clock::now() < until);
    }

    // Waits until `holds` is true, for at most `seconds`.
    bool WaitUntil(const std::function<bool()>& holds, int seconds = 30)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (holds()) return true;
            Drain(20);
        }
        return holds();
    }

    // Waits until mordak has drawn `text` since the output was last forgotten. Text that arrives
    // slowly is drawn a few cells a redraw, with attribute changes between the pieces and blanks
    // already on the screen stepped over: the pieces are read as one row (Drawn).
    bool WaitForText(std::string_view text, int seconds = 30)
    {
        return WaitUntil([&] { return Drawn(output_).find(text) != std::string::npos; }, seconds);
    }

    // The characters in `output` with the control sequences between them left out and a cursor
    // step forward (CSI n C) read as n blanks, as it steps over blanks that are already shown.
    static std::string Drawn(const std::string& output)
    {
        std::string text;
        for (size_t i = 0; i < output.size(); ++i) {
            if (output[i] != '\x1b') {
                text += output[i];
                continue;
            }
            if (i + 1 < output.size() && output[i + 1] == '[') {
                size_t end = i + 2;
                while (end < output.size() && (output[end] < 0x40 || output[end] > 0x7E)) ++end;
                if (end < output.size() && output[end] == 'C') {
                    const int n = end > i + 2 ? std::atoi(output.c_str() + i + 2) : 1;
                    text.append(static_cast<size_t>(n > 0 ? n : 1), ' ');
                }
                i = end;
            } else if (i + 1 < output.size() && (output[i + 1] == '(' || output[i + 1] == ')')) {
                i += 2;  // a character set designation
            } else {
                i += 1;
            }
        }
        return text;
    }
    void ForgetOutput() { output_.clear(); }

    // Waits for the end; the exit code, 128 + the signal's number, or -1 when it did not end.
    int WaitForExit(int seconds = 30)
    {
        const bool ended = WaitUntil(
            [&] {
                if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = -1;
                return pid_ <= 0;
            },
            seconds);
        Drain(50);
        if (!ended) return -1;
        if (WIFEXITED(status_)) return WEXITSTATUS(status_);
        if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
        return -1;
    }

private:
    fs::path directory_;
    PseudoTerminal terminal_;  // the user's terminal: the test on the master side
    int errors_ = -1;
    pid_t pid_ = -1;
    int status_ = 0;
    rlim_t descriptorLimit_ = 0;
    std::string terminalBefore_;
    std::string output_;
    std::string errorText_;
};

// A pseudo-terminal pair that stands for a serial device: mordak opens the device side by its
// path, the test is the far end. The test keeps a descriptor of the device side too, to read
// its settings after mordak has given them back.
class FakeSerialDevice {
public:
    FakeSerialDevice()
    {
        if (!pty_.Open(0, 0, true)) return;
        // Hang-up on close is what mordak clears when it gives the settings back (so that DTR
        // and RTS stay as the program set them); without it here the settings must come back
        // exactly as they were.
        termios t{};
        tcgetattr(pty_.Slave, &t);
        t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
        tcsetattr(pty_.Slave, TCSANOW, &t);
        settingsBefore_ = SettingsOf(pty_.Slave);
    }
    FakeSerialDevice(const FakeSerialDevice&) = delete;
    FakeSerialDevice& operator=(const FakeSerialDevice&) = delete;

    const std::string& Path() const { return pty_.SlavePath; }
    int FarEnd() const { return pty_.Master; }  // non-blocking
    const std::string& SettingsBefore() const { return settingsBefore_; }
    std::string SettingsNow() const { return SettingsOf(pty_.Slave); }
    void Send(std::string_view bytes)
    {
        if (pty_.Master >= 0) static_cast<void>(write(pty_.Master, bytes.data(), bytes.size()));
    }
    // What mordak sent on the line so far.
    std::string Received()
    {
        char buffer[4096];
        ssize_t n;
        while (pty_.Master >= 0 && (n = read(pty_.Master, buffer, sizeof buffer)) > 0)
            received_.append(buffer, static_cast<size_t>(n));
        return received_;
    }
    void CloseFarEnd() { pty_.CloseMaster(); }
    // The device side raw, as a program that had the device before left it, so that what the far
    // end writes before mordak opens it waits there unchanged (a board printing its boot messages).
    void MakeRaw()
    {
        termios t{};
        tcgetattr(pty_.Slave, &t);
        cfmakeraw(&t);
        tcsetattr(pty_.Slave, TCSANOW, &t);
        settingsBefore_ = SettingsOf(pty_.Slave);
    }

private:
    PseudoTerminal pty_;  // the device on the slave side, the far end on the master side
    std::string settingsBefore_;
    std::string received_;
};

// The far end of a device or TCP line that obeys XON/XOFF but writes as fast as its descriptor
// takes, faster than the line's speed: after an XOFF it stops, after XON it goes on.
class ObeyingFarEnd {
public:
    ObeyingFarEnd(int fd, const std::string& bytes) : fd_(fd), bytes_(bytes) {}
    int Fd() const { return fd_; }
    bool Done() const { return sent_ == bytes_.size(); }
    void Pump()
    {
        char buffer[256];
        ssize_t n;
        while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] == 0x13) stopped_ = true;
                if (buffer[i] == 0x11) stopped_ = false;
            }
        }
        while (!stopped_ && !Done()) {
            const ssize_t written =
                write(fd_, bytes_.data() + sent_, std::min<size_t>(4096, bytes_.size() - sent_));
            if (written <= 0) break;
            sent_ += static_cast<size_t>(written);
        }
    }

private:
    int fd_;
    const std::string& bytes_;
    size_t sent_ = 0;
    bool stopped_ = false;
};

}  // namespace reliability
