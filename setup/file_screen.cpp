// The File screen (F9): saving the settings to the setup file and switching the log, one item
// line each at column 2 of screen rows 5 and 7. Both act at the key press.
#include <string>
#include <string_view>

#include "base/base.h"
#include "files/files.h"
#include "screen/screen.h"
#include "setup/frame.h"
#include "setup/setup.h"

namespace {

constexpr int16_t ItemCount = 2;
constexpr uint16_t FirstItemRow = 5;

// A save that could not be made is said so on the line, in the seven cells of the save status,
// instead of passing for one that was made; the error tone sounds with it.
constexpr std::string_view SaveFailedName = " FAILED";
static_assert(SaveFailedName.size() == SaveStatusNames[1].size());

std::string SaveStatusText()
{
    if (Screens.SaveFailed) return std::string(SaveFailedName);
    return NameOf(SaveStatusNames, Screens.SaveDone);
}

void DrawFileLine(int16_t item)
{
    std::string line;
    switch (item) {
        case 1:
            line = std::string(" F1)  Save Setup to ") + SetupFileName + SaveStatusText();
            break;
        case 2:
            if (SetupRecord.Logging != 0) {
                line = std::string(" F2)  Logging incoming characters to ") + LogFileName;
            } else if (Screens.LogFailed) {
                line = std::string(" F2)  Logging of incoming characters is OFF") +
                       std::string(SaveFailedName) + "     ";
            } else {
                line = " F2)  Logging of incoming characters is OFF            ";
            }
            break;
        default: return;
    }
    DrawItemLine(FirstItemRow + 2 * (item - 1), line);
}

}  // namespace

void FileSetup()
{
    DrawSetupFrame("File");
    Screens.SaveDone = 0;
    Screens.SaveFailed = false;
    Screens.LogFailed = false;
    for (int16_t item = 1; item <= ItemCount; ++item) DrawFileLine(item);

    while (int16_t item = NextItemKey(ItemCount)) {
        switch (item) {
            case 1:
                Screens.SaveFailed = !SaveSetup();
                if (!Screens.SaveFailed) Screens.SaveDone = 1;
                DrawFileLine(1);
                if (Screens.SaveFailed) SoundErrorTone();
                break;
            case 2:
                // A log that cannot be opened leaves logging off and says FAILED with the error
                // tone, as a save does, instead of ending the program and the host's session
                // with it; the line is drawn once it is known which.
                SetupRecord.Logging = Inverted(SetupRecord.Logging);
                Screens.LogFailed = false;
                if (SetupRecord.Logging != 0) {
                    Screens.LogFailed = !TryOpenLog();
                    if (Screens.LogFailed) SetupRecord.Logging = 0;
                    DrawFileLine(2);
                    if (Screens.LogFailed) SoundErrorTone();
                } else {
                    DrawFileLine(2);
                    CloseLog();
                }
                break;
        }
    }

    RestoreScreen();
}
