// The Keyboard screen (F7): the Backspace code, the key click and the keypad mode, one item
// line each at column 2 of screen rows 5, 7 and 9. Each takes effect at the key press.
#include <string>

#include "base/base.h"
#include "screen/screen.h"
#include "setup/frame.h"
#include "setup/setup.h"

namespace {

constexpr int16_t ItemCount = 3;
constexpr uint16_t FirstItemRow = 5;

void DrawKeyboardLine(int16_t item)
{
    std::string line;
    switch (item) {
        case 1:
            line = " F1)  BackSpace Interpretation = " +
                   NameOf(BackspaceNames, SetupRecord.BackspaceCode);
            break;
        case 2: line = " F2)  KeyClick is " + NameOf(OnOffNames, SetupRecord.KeyClick); break;
        case 3:
            line = " F3)  Key Pad is set to " + NameOf(KeypadNames, SetupRecord.KeypadApplication);
            break;
        default: return;
    }
    DrawItemLine(FirstItemRow + 2 * (item - 1), line);
}

}  // namespace

void KeyboardSetup()
{
    DrawSetupFrame("KeyBoard");
    for (int16_t item = 1; item <= ItemCount; ++item) DrawKeyboardLine(item);

    while (int16_t item = NextItemKey(ItemCount)) {
        switch (item) {
            case 1: SetupRecord.BackspaceCode = Inverted(SetupRecord.BackspaceCode); break;
            case 2: SetupRecord.KeyClick = Inverted(SetupRecord.KeyClick); break;
            case 3: SetupRecord.KeypadApplication = Inverted(SetupRecord.KeypadApplication); break;
        }
        DrawKeyboardLine(item);
    }

    RestoreScreen();
}
