// Fuzz target: any bytes from the host into the running program. One program runs on one
// headless machine for the whole fuzzing run (its state lives in module-level variables, so a
// fresh program would need a fresh process); each input is sent on COM1 and run until the
// program is idle, then the invariants are checked: nothing written in video memory outside the
// screen (and the shadow copy), the display showing what the shadow copy holds, the status line
// intact, region, cursor and receive ring valid,
// and CAN ESC [ c still answered with the Device Attributes reply. CAN ends whatever sequence
// the input left pending, so each input starts from the ground state but inherits the modes,
// the cursor and the screen that the inputs before it left.
//
// MORDAK_FUZZ_SCREEN chooses the machine: "vga80" (the default: 80 columns), "shadow40" (a
// 40-column mode under a multitasker whose shadow buffer lies at 9000:0100h), "mda" (mode 7),
// "damaged" (80 columns, started with a damaged setup file: a width of 65535 and mode flags of
// 7, which the host's own sequences can then set right or leave).
//
// MORDAK_FUZZ_HOST "unread" makes a host that does not read what the terminal sends: replies
// pile up in the line's buffer across inputs, which must stay within its size; the host reads
// (and the Device Attributes answer is checked) only every UnreadInputs inputs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/base.h"
#include "files/files.h"
#include "headless/invariants.h"
#include "headless/setup_image.h"

namespace {

HeadlessMachine* Machine = nullptr;
reliability::VideoGuard* Guard = nullptr;
uint16_t ShadowSegment = 0;
uint16_t ShadowOffset = 0;
bool HostReads = true;
constexpr uint32_t UnreadInputs = 64;
uint32_t InputsUnread = 0;

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "host bytes fuzzer: %s\n", what.c_str());
    std::abort();
}

HeadlessOptions OptionsFromEnvironment()
{
    HeadlessOptions options;
    const char* screen = std::getenv("MORDAK_FUZZ_SCREEN");
    const std::string_view choice = screen != nullptr ? screen : "vga80";
    if (choice == "shadow40") {
        options.VideoMode = 1;
        options.ShadowSegment = 0x9000;
        options.ShadowOffset = 0x0100;
    } else if (choice == "damaged") {
        SetupRecordFields r;
        r.ScreenWidth = 65535;
        r.InsertMode = r.AutoWrap = r.NewLineMode = r.OriginMode = r.CursorVisible = 7;
        r.ScreenReverse = 7;
        r.ForegroundColor = 0x7F;
        r.BackgroundColor = 0xF1;
        options.Files[SetupFileName] = SetupFileImage(r);
    } else if (choice == "mda") {
        options.Adapter = AdapterKind::Mda;
        options.VideoMode = 7;
    } else if (choice != "vga80") {
        Fail("MORDAK_FUZZ_SCREEN is vga80, shadow40, mda or damaged, not " + std::string(choice));
    }
    const char* host = std::getenv("MORDAK_FUZZ_HOST");
    const std::string_view reading = host != nullptr ? host : "reads";
    if (reading == "unread") {
        options.HostReadsLine = false;
    } else if (reading != "reads") {
        Fail("MORDAK_FUZZ_HOST is reads or unread, not " + std::string(reading));
    }
    return options;
}

void Check(const std::string& problem)
{
    if (!problem.empty()) Fail(problem);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const HeadlessOptions options = OptionsFromEnvironment();
    // Kept for the whole run; never destroyed, so the program's thread is never joined.
    Machine = new HeadlessMachine(options);
    if (Machine->Ended()) Fail("the program ended at start-up: " + Machine->Console());
    ShadowSegment = options.ShadowSegment;
    ShadowOffset = options.ShadowOffset;
    HostReads = options.HostReadsLine;
    Guard = new reliability::VideoGuard(ShadowSegment, ShadowOffset);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Machine->ForgetRecords();
    Machine->HostSends(std::string_view(reinterpret_cast<const char*>(data), size));
    Machine->RunUntilIdle();
    if (Machine->Ended()) Fail("the program ended: " + Machine->Console());
    Check(Guard->Check());
    Check(reliability::CheckTerminalState(*Machine));
    if (ShadowSegment != 0) Check(reliability::CheckShadowShown(ShadowSegment, ShadowOffset));
    Check(reliability::CheckLineBuffer());
    if (HostReads || ++InputsUnread == UnreadInputs) {
        InputsUnread = 0;
        Check(reliability::CheckAnswers(*Machine));
    }
    return 0;
}
