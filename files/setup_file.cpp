// The setup file "MORDAK.SET": the 26-byte image of SetupRecord, read once at start-up and
// written by the File screen's F1. Each field is moved by one transfer of exactly its width, in
// the record's order; the two 16-bit fields are little-endian, as the PC holds them in memory.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "base/base.h"
#include "files/files.h"
#include "platform/platform.h"

namespace {

// The record's fields are moved straight from memory: the PC's own byte order is the file's.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(ShortString5) == 6 && offsetof(ShortString5, Chars) == 1);

// A save writes here first and renames it over the setup file only after a complete write, so
// a failed save leaves the previous setup file as it was. It is always a new file of the save's
// own: whatever has the name before (a file left by an interrupted save, a link someone put
// there) is removed, never opened.
constexpr char SetupTempFileName[] = "MORDAK.$$$";

struct SetupField {
    void* Place;
    uint16_t Width;
};

// The file's layout: the 19 fields in the record's order, 26 bytes in all.
const std::array<SetupField, 19> SetupFields = {{
    {&SetupRecord.ComPort, sizeof SetupRecord.ComPort},
    {&SetupRecord.BaudRate, sizeof SetupRecord.BaudRate},
    {&SetupRecord.Parity, sizeof SetupRecord.Parity},
    {&SetupRecord.DataBits, sizeof SetupRecord.DataBits},
    {&SetupRecord.StopBits, sizeof SetupRecord.StopBits},
    {&SetupRecord.ForegroundColor, sizeof SetupRecord.ForegroundColor},
    {&SetupRecord.BackgroundColor, sizeof SetupRecord.BackgroundColor},
    {&SetupRecord.SnowCheck, sizeof SetupRecord.SnowCheck},
    {&SetupRecord.OriginMode, sizeof SetupRecord.OriginMode},
    {&SetupRecord.InsertMode, sizeof SetupRecord.InsertMode},
    {&SetupRecord.AutoWrap, sizeof SetupRecord.AutoWrap},
    {&SetupRecord.NewLineMode, sizeof SetupRecord.NewLineMode},
    {&SetupRecord.CursorVisible, sizeof SetupRecord.CursorVisible},
    {&SetupRecord.ScreenReverse, sizeof SetupRecord.ScreenReverse},
    {&SetupRecord.Logging, sizeof SetupRecord.Logging},
    {&SetupRecord.ScreenWidth, sizeof SetupRecord.ScreenWidth},
    {&SetupRecord.BackspaceCode, sizeof SetupRecord.BackspaceCode},
    {&SetupRecord.KeyClick, sizeof SetupRecord.KeyClick},
    {&SetupRecord.KeypadApplication, sizeof SetupRecord.KeypadApplication},
}};

// The setup file's state, as the program's load leaves it; ReloadSetupFile puts a fresh one back.
struct SetupFileState {
    FileHandle Handle = 0;  // open only inside LoadSetup and SaveSetup
};
SetupFileState SetupFile;

// True when one transfer moved exactly `width` bytes and raised no I/O error. A read that stops
// at the end of the file moves fewer bytes and so yields false.
bool ReadSetupField(void* field, uint16_t width)
{
    uint16_t moved = 0;
    return FileRead(SetupFile.Handle, field, width, moved) == IoOk && moved == width;
}

bool WriteSetupField(const void* field, uint16_t width)
{
    uint16_t moved = 0;
    return FileWrite(SetupFile.Handle, field, width, moved) == IoOk && moved == width;
}

// An existing setup file without write permission is kept as it is: the save treats it as a file
// that cannot be created. The check is made by opening it for writing, which the DOS services
// refuse for a read-only file (also for root); a missing file is fine, any other refusal is not.
bool SetupFileReplaceable()
{
    FileHandle existing = 0;
    int16_t result = FileOpenExisting(SetupFileName, existing);
    if (result == IoFileNotFound) return true;
    if (result != IoOk) return false;
    return FileClose(existing) == IoOk;
}

// Creates the temporary file fresh. What has its name already is removed first; when that
// cannot be done, or something takes the name again before the creation, the result is not IoOk.
int16_t CreateTempFile()
{
    int16_t result = FileCreateNew(SetupTempFileName, SetupFile.Handle);
    if (result != IoFileExists) return result;
    if (FileDelete(SetupTempFileName) != IoOk) return IoFileExists;
    return FileCreateNew(SetupTempFileName, SetupFile.Handle);
}

// The 19 fields into the open setup file; false at the first that cannot be written.
bool WriteSetupRecord()
{
    for (const SetupField& field : SetupFields) {
        if (!WriteSetupField(field.Place, field.Width)) return false;
    }
    return true;
}

// Where the temporary file cannot be created because the directory may not be written, an
// existing setup file that may be written is rewritten in place, as a save made without a
// temporary file would: truncated and written field by field. A failure part way loses the
// previous contents then, which the temporary file exists to prevent everywhere else.
bool SaveInPlace()
{
    if (FileCreate(SetupFileName, SetupFile.Handle) != IoOk) return false;
    if (!WriteSetupRecord()) {
        static_cast<void>(FileClose(SetupFile.Handle));
        FatalExit(FatalSetupFileWrite);
    }
    if (FileClose(SetupFile.Handle) != IoOk) FatalExit(FatalSetupFileWriteClose);
    Startup.SetupLoaded = true;
    return true;
}

// Before a fatal exit of the save the temporary file is removed where possible. The results of
// these two calls do not matter: the save has failed already, and the fatal message says so.
void DiscardTempFile(bool closeFirst)
{
    if (closeFirst) static_cast<void>(FileClose(SetupFile.Handle));
    static_cast<void>(FileDelete(SetupTempFileName));
}

}  // namespace

void LoadSetup()
{
    // Any failure to open (missing, no access, read-only) means no setup file: defaults apply.
    if (FileOpenExisting(SetupFileName, SetupFile.Handle) != IoOk) return;
    // Values are stored as read; none is checked against its range. The screens never show
    // text from outside a name table for them, and the Parity length byte is limited to the
    // field's five characters wherever it is used, so the bytes go back to the file unchanged.
    for (const SetupField& field : SetupFields) {
        if (!ReadSetupField(field.Place, field.Width)) FatalExit(FatalSetupFileRead);
    }
    if (FileClose(SetupFile.Handle) != IoOk) FatalExit(FatalSetupFileReadClose);
    Startup.SetupLoaded = true;
    if (SetupRecord.Logging != 0) OpenLog();
}

namespace {

// The record goes to "MORDAK.$$$" first and replaces "MORDAK.SET" only after a complete write
// and close, so a failed save never destroys the previous setup file (the messages stay the
// same). A setup file that cannot be replaced (read-only), a temporary file that cannot be
// created, or a rename that fails all count as "cannot be created": false, nothing changed.
// Only a directory that refuses the temporary file (access denied) has the setup file written
// in place instead.
bool SaveThroughTempFile()
{
    if (!SetupFileReplaceable()) return false;
    const int16_t created = CreateTempFile();
    if (created == IoAccessDenied) return SaveInPlace();
    if (created != IoOk) return false;
    if (!WriteSetupRecord()) {
        DiscardTempFile(true);
        FatalExit(FatalSetupFileWrite);
    }
    if (FileClose(SetupFile.Handle) != IoOk) {
        DiscardTempFile(false);
        FatalExit(FatalSetupFileWriteClose);
    }
    if (FileRename(SetupTempFileName, SetupFileName) != IoOk) {
        DiscardTempFile(false);
        return false;
    }
    Startup.SetupLoaded = true;
    return true;
}

}  // namespace

// Terminals saving in one directory take turns, the directory's lock held over the whole save:
// otherwise one would delete the other's "MORDAK.$$$" as a leftover and the other rename a
// half-written file into place. A leftover is then only ever one whose saver has gone. A lock
// that another holds for too long counts as "cannot be created".
bool SaveSetup()
{
    if (DirectoryLock() != IoOk) return false;
    const bool saved = SaveThroughTempFile();
    DirectoryUnlock();
    return saved;
}

void ReloadSetupFile()
{
    SetupFile = {};
}
