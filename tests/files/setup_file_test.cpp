// The setup file: what a start reads from it, what a save writes, and what happens to the
// previous file when a save fails; links and leftovers in the temporary file's place, a
// directory that refuses new files, another terminal's save in the same directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/machine_testing.h"
#include "tests/setup/setup_test_support.h"
#include "tests/support/screen_picture.h"

namespace {

constexpr const char* SetupName = "MORDAK.SET";
constexpr const char* TempName = "MORDAK.$$$";

// The bytes a start without a file saves, written out: COM1, 2400, "NONE" with a zero fifth
// character byte, 8 data bits, 1 stop bit, light grey on black, every flag off but the cursor's,
// 80 columns.
const std::string InitialBytes(
    "\x01\x60\x09\x04NONE\x00\x08\x01\x07\x00\x00\x00\x00\x00\x00\x01\x00\x00"
    "\x50\x00\x00\x00\x00",
    26);

// 9600 bits per second: a file that differs from what a start without one would use.
const std::string Saved9600 = WithBytes(DefaultSetupFile(), BaudRateAt, std::string("\x80\x25", 2));

void Save(Headless& m)
{
    PressKeys(m, {KeyF9, KeyF1, KeyEsc});
}

TEST(SetupFile, ASaveRightAfterAStartWithoutAFileWritesTheDefaults)
{
    Headless m;
    Save(m);
    EXPECT_EQ(m.File(SetupName), InitialBytes);
    m.WriteFile(SetupName, "");
    Save(m);
    EXPECT_EQ(m.File(SetupName), InitialBytes) << "a second save writes the same bytes";
    EXPECT_EQ(DefaultSetupFile(), InitialBytes) << "the tests' setup files are built as it is";
}

struct ShortFileCase {
    const char* Name;
    size_t Length;
};

const ShortFileCase ShortFileCases[] = {{"empty", 0}, {"one byte", 1}, {"25 bytes", 25}};

class SetupFileTooShort : public testing::TestWithParam<ShortFileCase> {};
void PrintTo(const ShortFileCase& c, std::ostream* os)
{
    *os << c.Name;
}

TEST_P(SetupFileTooShort, EndsTheStart)
{
    Headless m(WithSetupFile(DefaultSetupFile().substr(0, GetParam().Length)));
    ASSERT_TRUE(m.Ended());
    EXPECT_EQ(m.ExitCode(), 1);
    EXPECT_NE(m.Console().find("IO error reading setup file"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(SetupFile, SetupFileTooShort, testing::ValuesIn(ShortFileCases),
                         NameFromDescription());

TEST(SetupFile, ALongerFileIsReadAsFarAsItsFirst26Bytes)
{
    Headless m(WithSetupFile(Saved9600 + "trailing"));
    PressKeys(m, {KeyF5});
    EXPECT_SCREEN(m, R"( @rows 7-7 cols 1-30
                         |   F2)  Baud rate = 9600      | )");
    PressKeys(m, {KeyEsc});
    Save(m);
    EXPECT_EQ(m.File(SetupName), Saved9600);
}

// A read-only file (no write permission, which holds for root too) is passed over at the start
// and is never replaced by a save; the save does not count as made.
// Another terminal saving in the same directory holds the directory's lock: this save waits for
// it, so that neither takes the other's temporary file, and saves once the lock is free.
TEST(SetupFile, ASaveWaitsWhileAnotherTerminalSavesInTheSameDirectory)
{
    Headless m;
    const int other = open(m.Directory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    std::optional<std::string> whileHeld;
    std::thread otherSave([&] {
        usleep(300'000);
        whileHeld = m.File(SetupName);
        close(other);
    });
    Save(m);
    otherSave.join();
    EXPECT_FALSE(whileHeld.has_value()) << "saved while the other held the lock";
    EXPECT_EQ(m.File(SetupName), InitialBytes);
    EXPECT_FALSE(m.File(TempName).has_value());
}

TEST(SetupFile, AReadOnlyFileIsTreatedAsAbsentAndNotOverwritten)
{
    HeadlessOptions options = WithSetupFile(Saved9600);
    options.ReadOnlyFiles = {SetupName};
    Headless m(options);
    PressKeys(m, {KeyF5});
    EXPECT_SCREEN(m, R"( @rows 7-7 cols 1-30
                         |   F2)  Baud rate = 2400      | )");
    PressKeys(m, {KeyEsc, KeyF8, KeyF3, KeyEsc});
    Save(m);
    EXPECT_EQ(m.File(SetupName), Saved9600);
    EXPECT_FALSE(m.File(TempName).has_value());
    m.HostSends(
        "\x1b"
        "c");
    m.RunUntilIdle();
    PressKeys(m, {KeyF8});
    EXPECT_SCREEN(m, R"( @rows 11-11 cols 1-30
                         |   F3)  Auto Wrap mode is OFF | )")
        << "without a setup file read or written, a reset restores the defaults";
}

TEST(SetupFile, AfterASaveAResetKeepsTheSettings)
{
    Headless m;
    PressKeys(m, {KeyF8, KeyF3, KeyEsc});
    Save(m);
    m.HostSends(
        "\x1b"
        "c");
    m.RunUntilIdle();
    PressKeys(m, {KeyF8});
    EXPECT_SCREEN(m, R"( @rows 11-11 cols 1-30
                         |   F3)  Auto Wrap mode is ON  | )");
}

struct SavedFieldCase {
    const char* Name;
    std::string File;  // the setup file at the start
    std::vector<KeyCode> Keys;
    std::string Expected;  // the file after the keys and a save
};

const SavedFieldCase SavedFieldCases[] = {
    {"odd parity is stored with length 4 and its trailing blank",
     "",
     {KeyF5, KeyF3, KeyF3, KeyEsc},
     WithBytes(DefaultSetupFile(), ParityAt, "\x04ODD ")},
    {"the sixth Parity byte is written back as it was read",
     WithBytes(DefaultSetupFile(), ParityAt, "\x04NONEX"),
     {KeyF5, KeyF3, KeyEsc},
     WithBytes(DefaultSetupFile(), ParityAt,
               "\x04"
               "EVENX")},
    {"a Parity length above five is written back as it was read",
     WithBytes(DefaultSetupFile(), ParityAt,
               "\x09"
               "ABCDE"),
     {},
     WithBytes(DefaultSetupFile(), ParityAt,
               "\x09"
               "ABCDE")},
    {"origin mode from the file is cleared at the start",
     WithBytes(DefaultSetupFile(), OriginModeAt, "\x01"),
     {},
     DefaultSetupFile()},
    {"origin mode set on the screen is saved",
     "",
     {KeyF8, KeyF1, KeyEsc},
     WithBytes(DefaultSetupFile(), OriginModeAt, "\x01")},
    {"values outside their ranges are loaded and written back unchanged",
     WithBytes(DefaultSetupFile(), SnowCheckAt + 2, std::string("\x05\x07\x09", 3)),
     {},
     WithBytes(DefaultSetupFile(), SnowCheckAt + 2, std::string("\x05\x07\x09", 3))},
};

class SetupFileSave : public testing::TestWithParam<SavedFieldCase> {};
void PrintTo(const SavedFieldCase& c, std::ostream* os)
{
    *os << c.Name;
}

TEST_P(SetupFileSave, Writes)
{
    const SavedFieldCase& c = GetParam();
    HeadlessOptions options;
    if (!c.File.empty()) options.Files[SetupName] = c.File;
    Headless m(options);
    ASSERT_FALSE(m.Ended()) << m.Console();
    PressKeys(m, c.Keys);
    Save(m);
    EXPECT_EQ(Visible(m.File(SetupName).value_or("<missing>")), Visible(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(SetupFile, SetupFileSave, testing::ValuesIn(SavedFieldCases),
                         NameFromDescription());

TEST(SetupFile, OriginModeFromTheFileIsShownAsAbsolute)
{
    Headless m(WithSetupFile(WithBytes(DefaultSetupFile(), OriginModeAt, "\x01")));
    PressKeys(m, {KeyF8});
    EXPECT_SCREEN(m, R"( @rows 7-7 cols 1-32
                         |   F1)  Origin Mode is ABSOLUTE | )");
}

TEST(SetupFile, LoggingInTheFileOpensTheLogAtTheStart)
{
    Headless m(WithSetupFile(WithBytes(DefaultSetupFile(), LoggingAt, "\x01")));
    EXPECT_EQ(m.File("MORDAK.LOG"), "") << "created at the start";
    m.HostSends("from the host");
    m.RunUntilIdle();
    m.Press(KeyF10);
    m.RunUntilEnd();
    EXPECT_EQ(m.File("MORDAK.LOG"), "from the host");
}

TEST(SetupFile, APortOtherThan1Or2EndsTheStart)
{
    Headless m(WithSetupFile(WithBytes(DefaultSetupFile(), ComPortAt, "\x03")));
    ASSERT_TRUE(m.Ended());
    EXPECT_EQ(m.ExitCode(), 1);
    EXPECT_NE(m.Console().find("could not open com port"), std::string::npos);
}

struct FailureCase {
    const char* Name;
    FileOperation Operation;
    uint32_t Nth;
    int16_t Result;
    const char* Message;  // nullptr: not fatal, the status shows FAILED
};

const FailureCase FailureCases[] = {
    {"the fifth field cannot be written", FileOperation::Write, 5, IoDiskWriteError,
     "IO error writing setup file"},
    {"the first field cannot be written", FileOperation::Write, 1, IoDiskWriteError,
     "IO error writing setup file"},
    {"the renaming fails", FileOperation::Rename, 1, IoAccessDenied, nullptr},
};

class SetupFileFailedSave : public testing::TestWithParam<FailureCase> {};
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.Name;
}

// A save goes to a temporary file first: when writing it fails, the fatal message is the same,
// the previous setup file is untouched and the temporary file is gone. A rename that fails is
// a save that could not be made.
TEST_P(SetupFileFailedSave, LeavesThePreviousFileAsItWas)
{
    const FailureCase& c = GetParam();
    Headless m(WithSetupFile(Saved9600));
    PressKeys(m, {KeyF5, KeyF2, KeyEsc, KeyF9});
    FailFileOperation(c.Operation, c.Nth, c.Result);  // the program is idle, waiting for a key
    m.Press(KeyF1);
    if (c.Message != nullptr) {
        m.RunUntilEnd();
        EXPECT_EQ(m.ExitCode(), 1);
        EXPECT_NE(m.Console().find(c.Message), std::string::npos) << m.Console();
    } else {
        m.RunUntilIdle();
        EXPECT_SCREEN(m, R"( @rows 5-5 cols 1-40
                             |   F1)  Save Setup to MORDAK.SET FAILED | )");
    }
    EXPECT_EQ(m.File(SetupName), Saved9600);
    EXPECT_FALSE(m.File(TempName).has_value());
}

INSTANTIATE_TEST_SUITE_P(SetupFile, SetupFileFailedSave, testing::ValuesIn(FailureCases),
                         NameFromDescription());

TEST(SetupFile, ACloseFailureAfterWritingIsFatalAndLeavesNoFile)
{
    Headless m;
    PressKeys(m, {KeyF9});
    FailFileOperation(FileOperation::Close, 1, IoDiskWriteError);
    m.Press(KeyF1);
    m.RunUntilEnd();
    EXPECT_EQ(m.ExitCode(), 1);
    EXPECT_NE(m.Console().find("File close error writing setup file"), std::string::npos);
    EXPECT_FALSE(m.File(SetupName).has_value());
    EXPECT_FALSE(m.File(TempName).has_value());
}

namespace fs = std::filesystem;

// What may lie in the temporary file's place when F1 is pressed, in a directory `m.Directory()`
// whose subdirectory "other" holds a file "victim" of someone else's. The save must make a file
// of its own: the victim keeps its contents and its single name, MORDAK.SET is a plain file with
// the new record, and nothing is left under the temporary name.
struct LeftoverCase {
    const char* Name;
    std::function<void(Headless& m, const fs::path& directory)> Plant;
};

const LeftoverCase LeftoverCases[] = {
    {"a file left by an interrupted save",
     [](Headless& m, const fs::path&) { m.WriteFile(TempName, "half a record"); }},
    {"a symbolic link to another file",
     [](Headless&, const fs::path& d) {
         fs::create_symlink(d / "other" / "victim", d / TempName);
     }},
    {"a symbolic link to a file not yet made",
     [](Headless&, const fs::path& d) { fs::create_symlink(d / "other" / "made", d / TempName); }},
    {"a hard link to another file",
     [](Headless&, const fs::path& d) {
         fs::create_hard_link(d / "other" / "victim", d / TempName);
     }},
};

class SetupFileTemporaryName : public testing::TestWithParam<LeftoverCase> {};
void PrintTo(const LeftoverCase& c, std::ostream* os)
{
    *os << c.Name;
}

TEST_P(SetupFileTemporaryName, IsAlwaysANewFileOfTheSavesOwn)
{
    Headless m;
    const fs::path directory = m.Directory();
    fs::create_directory(directory / "other");
    m.WriteFile("other/victim", "not a setup file");
    GetParam().Plant(m, directory);
    PressKeys(m, {KeyF9, KeyF1});
    EXPECT_SCREEN(m, R"( @rows 5-5 cols 1-40
                         |   F1)  Save Setup to MORDAK.SET *DONE* | )");
    EXPECT_EQ(m.File("other/victim"), "not a setup file");
    EXPECT_EQ(fs::hard_link_count(directory / "other" / "victim"), 1u);
    EXPECT_FALSE(fs::exists(directory / "other" / "made"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(directory / SetupName)));
    EXPECT_EQ(m.File(SetupName), DefaultSetupFile());
    EXPECT_FALSE(fs::exists(fs::symlink_status(directory / TempName)));
}

INSTANTIATE_TEST_SUITE_P(SetupFile, SetupFileTemporaryName, testing::ValuesIn(LeftoverCases),
                         NameFromDescription());

// A directory the user may not write refuses the temporary file. Root may write any directory,
// so there the refusal is injected.
void RefuseNewFiles(const fs::path& directory)
{
    if (geteuid() == 0) {
        FailFileOperation(FileOperation::CreateNew, 1, IoAccessDenied);
    } else {
        fs::permissions(directory, fs::perms::owner_write, fs::perm_options::remove);
    }
}

void AllowNewFiles(const fs::path& directory)
{
    fs::permissions(directory, fs::perms::owner_write, fs::perm_options::add);
}

// Changes one setting, so the save has something new to write, and presses F1 while the
// machine's directory refuses new files.
void SaveAChangeWhileNewFilesAreRefused(Headless& m)
{
    PressKeys(m, {KeyF5, KeyF2, KeyEsc, KeyF9});
    RefuseNewFiles(m.Directory());
    m.Press(KeyF1);
    m.RunUntilIdle();
    AllowNewFiles(m.Directory());
}

// There a setup file the user may write is written in place; one that is read-only, or a link,
// is left as it is and the save shows FAILED.
TEST(SetupFile, ADirectoryThatRefusesNewFilesHasAWritableSetupFileWrittenInPlace)
{
    Headless m(WithSetupFile(Saved9600));
    SaveAChangeWhileNewFilesAreRefused(m);
    EXPECT_SCREEN(m, R"( @rows 5-5 cols 1-40
                         |   F1)  Save Setup to MORDAK.SET *DONE* | )");
    EXPECT_NE(m.File(SetupName), Saved9600);
    EXPECT_EQ(m.File(SetupName)->size(), Saved9600.size());
    EXPECT_FALSE(m.File(TempName).has_value());
}

TEST(SetupFile, ADirectoryThatRefusesNewFilesKeepsAReadOnlyOrLinkedSetupFile)
{
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "a link to the setup file" : "a read-only setup file");
        HeadlessOptions options = WithSetupFile(Saved9600);
        if (!linked) options.ReadOnlyFiles = {SetupName};
        Headless m(options);
        const fs::path directory = m.Directory();
        if (linked) {
            fs::create_directory(directory / "other");
            fs::rename(directory / SetupName, directory / "other" / "kept");
            fs::create_symlink(directory / "other" / "kept", directory / SetupName);
        }
        SaveAChangeWhileNewFilesAreRefused(m);
        EXPECT_SCREEN(m, R"( @rows 5-5 cols 1-40
                             |   F1)  Save Setup to MORDAK.SET FAILED | )");
        EXPECT_EQ(m.File(SetupName), Saved9600);
    }
}

// A setup file that is itself a symbolic link is read through it.
TEST(SetupFile, ASetupFileThatIsALinkIsRead)
{
    HeadlessOptions options;
    options.Start = false;
    Headless m(options);
    const fs::path directory = m.Directory();
    m.WriteFile("elsewhere", WithBytes(DefaultSetupFile(), OriginModeAt, "\x01"));
    fs::create_symlink(directory / "elsewhere", directory / SetupName);
    m.Start();
    PressKeys(m, {KeyF8});
    EXPECT_SCREEN(m, R"( @rows 7-7 cols 1-32
                         |   F1)  Origin Mode is ABSOLUTE | )");
}

}  // namespace
