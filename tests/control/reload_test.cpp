// ProgramReload: a machine started after another one in the same process finds the program as
// its load leaves it, whatever the first run changed (modes, character sets, tab stops, region,
// renditions, settings changed on the setup screens, a fatal or an orderly end).
#include <gtest/gtest.h>

#include <string>

#include "keyboard/keyboard.h"
#include "tests/support/screen_picture.h"

namespace {

// What a run shows for one probe that touches every kind of state: a region, the default tab
// stops, the G0 set, a rendition, the cursor key mode, the Backspace code, a cursor report.
struct Snapshot {
    ScreenSnapshot Screen;
    std::string Sent;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Probe(Headless& m)
{
    m.HostSends("\x1b[3;20r\x1b[4H\tA\x1b(0qx\x1b(B\x1b[7mB\x1b[m\x1b[6n");
    m.Press(KeyUp);
    m.Press(0x0E08);  // Backspace
    m.RunUntilIdle();
    return {Take(m), m.Sent()};
}

// Changes whatever the host and the keys can change, saves the settings (so that they count as
// loaded), then ends the run the given way.
void Disturb(Headless& m, bool orderly)
{
    m.HostSends(
        "\x1b[?3h\x1b[3g\x1b)0\x0e\x1b[?6h\x1b[?1h\x1b=\x1b[1;4;5;7m\x1b[2;5r\x1b"
        "7"
        "\x1b[?5h\x1b[4h\x1b[20h\x1b[?7l\x1b[12;40HZZZ");
    m.RunUntilIdle();
    for (KeyCode key :
         {KeyF7, KeyF1, KeyF3, KeyEsc, KeyF8, KeyF3, KeyF5, KeyEsc, KeyF9, KeyF1, KeyEsc})
        m.Press(key);
    m.RunUntilIdle();
    ASSERT_FALSE(m.Ended()) << m.Console();
    if (orderly) {
        m.Press(KeyF10);
        m.RunUntilEnd();
    }
}

TEST(ProgramReload, AMachineStartedAfterAnotherFindsTheProgramAsLoaded)
{
    Snapshot fresh;
    {
        Headless first;
        fresh = Probe(first);
    }
    for (bool orderly : {true, false}) {
        {
            Headless disturbed;
            Disturb(disturbed, orderly);
        }
        Headless again;
        EXPECT_TRUE(Probe(again) == fresh) << (orderly ? "after F10" : "after a run left open");
    }
}

}  // namespace
