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
    };
    for (const auto& c : cases) {
        Parsed p = Parse(c.Arguments);
        EXPECT_EQ(p.Result, CommandLineResult::Error) << c.Message;
        EXPECT_EQ(p.Message.rfind(c.Message, 0), 0u) << p.Message;
    }
}

TEST(CommandLine, HelpAndVersion)
{
    EXPECT_EQ(Parse({"--help"}).Result, CommandLineResult::Help);
    EXPECT_EQ(Parse({"--com1", "none", "--version"}).Result, CommandLineResult::Version);
    EXPECT_NE(std::string(UsageText()).find("--com1 LINE"), std::string::npos);
}

}  // namespace
