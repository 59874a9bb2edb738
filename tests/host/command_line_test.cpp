// The machine's command line: the forms of LINE, the defaults, and the errors that name the
// option.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/command_line.h"

namespace {

struct Parsed {
    CommandLineResult Result;
    MachineOptions Options;
    std::string Message;
};

Parsed Parse(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "mordak");
    Parsed parsed;
    parsed.Result = ParseCommandLine(static_cast<int>(arguments.size()), arguments.data(),
                                     parsed.Options, parsed.Message);
    return parsed;
}

TEST(CommandLine, DefaultsAreTheShellOnCom1AndNoCom2)
{
    setenv("SHELL", "/bin/bash", 1);
    Parsed p = Parse({});
    ASSERT_EQ(p.Result, CommandLineResult::Run);
    EXPECT_EQ(p.Options.Lines[0].Kind, LineKind::Exec);
    EXPECT_EQ(p.Options.Lines[0].Target, "exec '/bin/bash'");
    EXPECT_EQ(p.Options.Lines[1].Kind, LineKind::None);
    EXPECT_FALSE(p.Options.Pace);
    EXPECT_EQ(p.Options.Adapter, AdapterKind::Vga);
    unsetenv("SHELL");
    EXPECT_EQ(DefaultCom1Line(), "exec:/bin/sh");
}

TEST(CommandLine, EveryFormOfLine)
{
    Parsed p = Parse(
        {"--com1", "tcp:localhost:2323", "--com2", "exec:cat -u", "--pace", "--adapter", "mda"});
    ASSERT_EQ(p.Result, CommandLineResult::Run) << p.Message;
    EXPECT_EQ(p.Options.Lines[0].Kind, LineKind::Tcp);
    EXPECT_EQ(p.Options.Lines[0].Target, "localhost");
    EXPECT_EQ(p.Options.Lines[0].Port, "2323");
    EXPECT_EQ(p.Options.Lines[1].Kind, LineKind::Exec);
    EXPECT_EQ(p.Options.Lines[1].Target, "cat -u");
    EXPECT_TRUE(p.Options.Pace);
    EXPECT_EQ(p.Options.Adapter, AdapterKind::Mda);

    p = Parse({"--com1=/dev/null", "--com2=tcp:[::1]:23"});
    ASSERT_EQ(p.Result, CommandLineResult::Run) << p.Message;
    EXPECT_EQ(p.Options.Lines[0].Kind, LineKind::Device);
    EXPECT_EQ(p.Options.Lines[0].Target, "/dev/null");
    EXPECT_EQ(p.Options.Lines[1].Target, "::1");

    p = Parse({"--com1", "none", "--com2", "none"});
    ASSERT_EQ(p.Result, CommandLineResult::Run);
    EXPECT_EQ(p.Options.Lines[0].Kind, LineKind::None);

    p = Parse({"--com1", "rfc2217:server:2000", "--com2", "rfc2217:[fe80::1]:7"});
    ASSERT_EQ(p.Result, CommandLineResult::Run) << p.Message;
    EXPECT_EQ(p.Options.Lines[0].Kind, LineKind::Rfc2217);
    EXPECT_EQ(p.Options.Lines[0].Target, "server");
    EXPECT_EQ(p.Options.Lines[0].Port, "2000");
    EXPECT_EQ(p.Options.Lines[1].Target, "fe80::1");
    EXPECT_TRUE(MachineConfigFor(p.Options).Paced[0]) << "a remote serial port is paced too";
}

TEST(CommandLine, MachineConfigFollowsTheOptions)
{
    Parsed p = Parse({"--com1", "none", "--com2", "/dev/null", "--adapter", "mda"});
    ASSERT_EQ(p.Result, CommandLineResult::Run);
    MachineConfig config = MachineConfigFor(p.Options);
    EXPECT_TRUE(config.RealTime);
    EXPECT_FALSE(config.ComPresent[0]);
    EXPECT_TRUE(config.ComPresent[1]);
    EXPECT_FALSE(config.Paced[0]);
    EXPECT_TRUE(config.Paced[1]) << "a serial device is always paced";
    EXPECT_EQ(config.Adapter, AdapterKind::Mda);
    EXPECT_EQ(config.VideoMode, 7);

    p = Parse({"--com1", "exec:cat", "--pace"});
    config = MachineConfigFor(p.Options);
    EXPECT_TRUE(config.Paced[0]);
    EXPECT_TRUE(config.ComPresent[0]);
    EXPECT_FALSE(config.ComPresent[1]);
}

// A host speed of a line's own, whichever order the options come in, and what it makes of the
// machine's pacing: the cable runs at the host speed; a kept device at the speed OpenLines
// found; a kept remote port, whose speed is never asked, unpaced; exec: paced only with --pace.
TEST(CommandLine, HostSpeedsAndThePacingTheyMake)
{
    struct {
        std::vector<const char*> Arguments;
        HostSpeed Speed;
        uint32_t Baud;       // as parsed
        uint32_t FoundBaud;  // a kept port's, as OpenLines records it
        bool Paced;
        uint32_t LineBaud;
    } cases[] = {
        {{"--com1", "/dev/null"}, HostSpeed::Uart, 0, 0, true, 0},
        {{"--com1-speed", "115200", "--com1", "/dev/null"},
         HostSpeed::Given,
         115200,
         0,
         true,
         115200},
        {{"--com1", "rfc2217:server:2000", "--com1-speed=3000000"},
         HostSpeed::Given,
         3000000,
         0,
         true,
         3000000},
        {{"--com1", "/dev/null", "--com1-speed", "keep"}, HostSpeed::Keep, 0, 57600, true, 57600},
        {{"--com1", "/dev/null", "--com1-speed", "keep"}, HostSpeed::Keep, 0, 0, false, 0},
        {{"--com1", "rfc2217:server:2000", "--com1-speed", "keep"},
         HostSpeed::Keep,
         0,
         0,
         false,
         0},
        {{"--com1", "exec:cat", "--com1-speed", "230400"},
         HostSpeed::Given,
         230400,
         0,
         false,
         230400},
        {{"--com1", "exec:cat", "--com1-speed", "230400", "--pace"},
         HostSpeed::Given,
         230400,
         0,
         true,
         230400},
    };
    for (const auto& c : cases) {
        Parsed p = Parse(c.Arguments);
        SCOPED_TRACE(c.Arguments[1]);
        ASSERT_EQ(p.Result, CommandLineResult::Run) << p.Message;
        EXPECT_EQ(p.Options.Lines[0].Speed, c.Speed);
        EXPECT_EQ(p.Options.Lines[0].Baud, c.Baud);
        EXPECT_EQ(p.Options.Lines[1].Speed, HostSpeed::Uart);
        if (c.Speed == HostSpeed::Keep) p.Options.Lines[0].Baud = c.FoundBaud;
        MachineConfig config = MachineConfigFor(p.Options);
        EXPECT_EQ(config.Paced[0], c.Paced);
        EXPECT_EQ(config.LineBaud[0], c.LineBaud);
    }
}

TEST(CommandLine, ErrorsNameTheOption)
{
    struct {
        std::vector<const char*> Arguments;
        const char* Message;
    } cases[] = {
        {{"--com1", "/dev/mordak-no-such-device"},
         "--com1 /dev/mordak-no-such-device: no such device"},
        {{"--com2", "ttyUSB0"}, "--com2 ttyUSB0: unknown line"},
        {{"--com1", "/etc/passwd"}, "--com1 /etc/passwd: not a character device"},
        {{"--com1", "tcp:localhost"}, "--com1 tcp:localhost: expected tcp:HOST:PORT"},
        {{"--com1", "tcp:localhost:99999"}, "--com1 tcp:localhost:99999: expected tcp:HOST:PORT"},
        {{"--com1", "rfc2217:server"}, "--com1 rfc2217:server: expected rfc2217:HOST:PORT"},
        {{"--com1", "rfc2217::0"}, "--com1 rfc2217::0: expected rfc2217:HOST:PORT"},
        {{"--com1", "exec:"}, "--com1 exec:: exec: needs a command"},
        {{"--com1"}, "--com1 needs a LINE"},
        {{"--adapter", "hercules"}, "--adapter hercules: expected vga, ega, cga or mda"},
        {{"--speed", "9600"}, "unknown option --speed"},
        {{"--com1", "/dev/null", "--com1-speed", "fast"},
         "--com1-speed fast: expected a speed in bit/s"},
        {{"--com1", "/dev/null", "--com1-speed=0"}, "--com1-speed 0: expected a speed in bit/s"},
        {{"--com1", "/dev/null", "--com1-speed", "4294967296"},
         "--com1-speed 4294967296: expected a speed in bit/s"},
        {{"--com1", "/dev/null", "--com1-speed", "-1"}, "--com1-speed -1: expected a speed"},
        {{"--com1-speed", "115200", "--com1", "tcp:localhost:23"},
         "--com1-speed 115200: a tcp: line has no line speed"},
        {{"--com2-speed", "keep"}, "--com2-speed keep: the port has no line"},
        {{"--com1", "/dev/null", "--com1-speed"}, "--com1-speed needs a speed in bit/s or keep"},
        {{"--host-key", "F13"}, "--host-key needs a key"},
        {{"--host-key", "Ctrl+M"}, "--host-key needs a key"},
        {{"--host-key"}, "--host-key needs a key"},
        {{"--download-dir", "/etc/passwd"}, "--download-dir /etc/passwd: not a directory"},
        {{"--zmodem", "maybe"}, "--zmodem needs auto, ask or off"},
    };
    for (const auto& c : cases) {
        Parsed p = Parse(c.Arguments);
        EXPECT_EQ(p.Result, CommandLineResult::Error) << c.Message;
        EXPECT_EQ(p.Message.rfind(c.Message, 0), 0u) << p.Message;
    }
}

TEST(CommandLine, HostKeyNamesAndTheHostsOptions)
{
    struct {
        const char* Name;
        uint16_t Key;  // as the key decoder gives it
    } keys[] = {
        {"F12", 0x8600},    {"f11", 0x8500},     {"F1", 0x3B00},     {"F10", 0x4400},
        {"Ctrl+]", 0x1B1D}, {"C-]", 0x1B1D},     {"^]", 0x1B1D},     {"ctrl+a", 0x1E01},
        {"Ctrl+Z", 0x2C1A}, {"Ctrl+\\", 0x2B1C}, {"Ctrl+_", 0x0C1F},
    };
    for (const auto& k : keys) {
        Parsed p = Parse({"--host-key", k.Name});
        ASSERT_EQ(p.Result, CommandLineResult::Run) << k.Name << ": " << p.Message;
        EXPECT_EQ(p.Options.HostKey, k.Key) << k.Name;
        EXPECT_EQ(p.Options.HostKeyName, k.Name);
    }
    Parsed p = Parse({});
    EXPECT_EQ(p.Options.HostKey, 0x8600);
    EXPECT_EQ(p.Options.Zmodem, ZmodemMode::Ask);
    EXPECT_EQ(p.Options.DownloadDir, ".");
    p = Parse({"--zmodem", "auto", "--download-dir=/tmp"});
    EXPECT_EQ(p.Options.Zmodem, ZmodemMode::Auto);
    EXPECT_EQ(p.Options.DownloadDir, "/tmp");
    EXPECT_EQ(Parse({"--zmodem=off"}).Options.Zmodem, ZmodemMode::Off);
}

TEST(CommandLine, HelpAndVersion)
{
    EXPECT_EQ(Parse({"--help"}).Result, CommandLineResult::Help);
    EXPECT_EQ(Parse({"--com1", "none", "--version"}).Result, CommandLineResult::Version);
    EXPECT_NE(std::string(UsageText()).find("--com1 LINE"), std::string::npos);
}

}  // namespace
