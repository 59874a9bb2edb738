// The Video screen (F6): the retrace wait and the two screen colours, one item line each at
// column 2 of screen rows 5, 7 and 9. The colours reach the screen on leaving, after F2 or F3.
#include <string>

#include "base/base.h"
#include "platform/pc_hardware.h"
#include "screen/screen.h"
#include "setup/frame.h"
#include "setup/setup.h"

namespace {

constexpr int16_t ItemCount = 3;
constexpr uint16_t FirstItemRow = 5;
constexpr uint8_t ColourCount = 16;

void DrawVideoLine(int16_t item)
{
    std::string line;
    switch (item) {
        case 1:
            line = " F1)  Video Snow Retrace Wait = " + NameOf(OnOffNames, SetupRecord.SnowCheck);
            break;
        case 2:
            line = " F2)  Foreground Color = " + NameOf(ColourNames, SetupRecord.ForegroundColor);
            break;
        case 3:
            line = " F3)  Background Color = " + NameOf(ColourNames, SetupRecord.BackgroundColor);
            break;
        default: return;
    }
    DrawItemLine(FirstItemRow + 2 * (item - 1), line);
}

}  // namespace

void VideoSetup()
{
    DrawSetupFrame("Video");
    for (int16_t item = 1; item <= ItemCount; ++item) DrawVideoLine(item);

    bool coloursChosen = false;
    while (int16_t item = NextItemKey(ItemCount)) {
        switch (item) {
            case 1:
                // A monochrome adapter has no retrace to wait for: the wait stays off.
                if (Startup.VideoMode == VideoModeMonochrome) {
                    SetupRecord.SnowCheck = 0;
                    SoundErrorTone();
                } else {
                    SetupRecord.SnowCheck = Inverted(SetupRecord.SnowCheck);
                }
                break;
            case 2:
                SetupRecord.ForegroundColor = (SetupRecord.ForegroundColor + 1) % ColourCount;
                coloursChosen = true;
                break;
            case 3:
                SetupRecord.BackgroundColor = (SetupRecord.BackgroundColor + 1) % ColourCount;
                coloursChosen = true;
                break;
        }
        DrawVideoLine(item);
    }

    RestoreScreen();
    if (coloursChosen) RecolourScreen();
}
