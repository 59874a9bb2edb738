// The VT emulation screen (F8): origin, insert, auto-wrap and new-line modes, the cursor, the
// background and the logical width, one item line each at column 2 of screen rows 7 to 19. The
// cursor, background and width are applied to the screen on leaving, each after its key.
#include <string>

#include "base/base.h"
#include "screen/screen.h"
#include "setup/frame.h"
#include "setup/setup.h"

namespace {

constexpr int16_t ItemCount = 7;
constexpr uint16_t FirstItemRow = 7;
constexpr uint16_t NarrowWidth = 80;
constexpr uint16_t WideWidth = 132;

void DrawEmulationLine(int16_t item)
{
    std::string line;
    switch (item) {
        case 1: line = " F1)  Origin Mode is " + NameOf(OriginNames, SetupRecord.OriginMode); break;
        case 2:
            line = " F2)  Insert/Replace mode is set to " +
                   NameOf(InsertNames, SetupRecord.InsertMode);
            break;
        case 3: line = " F3)  Auto Wrap mode is " + NameOf(OnOffNames, SetupRecord.AutoWrap); break;
        case 4:
            line = " F4)  New Line mode is " + NameOf(OnOffNames, SetupRecord.NewLineMode);
            break;
        case 5: line = " F5)  Cursor is " + NameOf(CursorNames, SetupRecord.CursorVisible); break;
        case 6: line = " F6)  Background is " + NameOf(ScreenNames, Screens.ReverseChoice); break;
        case 7:
            line = " F7)  Logical Screen width is " + FormatNumber(SetupRecord.ScreenWidth, 1, 1) +
                   " columns ";
            break;
        default: return;
    }
    DrawItemLine(FirstItemRow + 2 * (item - 1), line);
}

}  // namespace

void EmulationSetup()
{
    Screens.ReverseChoice = SetupRecord.ScreenReverse;
    DrawSetupFrame("Emulation");
    for (int16_t item = 1; item <= ItemCount; ++item) DrawEmulationLine(item);

    bool cursorPressed = false;
    bool backgroundPressed = false;
    bool widthPressed = false;
    while (int16_t item = NextItemKey(ItemCount)) {
        switch (item) {
            case 1: SetupRecord.OriginMode = Inverted(SetupRecord.OriginMode); break;
            case 2: SetupRecord.InsertMode = Inverted(SetupRecord.InsertMode); break;
            case 3: SetupRecord.AutoWrap = Inverted(SetupRecord.AutoWrap); break;
            case 4: SetupRecord.NewLineMode = Inverted(SetupRecord.NewLineMode); break;
            case 5:
                SetupRecord.CursorVisible = Inverted(SetupRecord.CursorVisible);
                cursorPressed = true;
                break;
            case 6:
                Screens.ReverseChoice = Inverted(Screens.ReverseChoice);
                backgroundPressed = true;
                break;
            case 7:
                SetupRecord.ScreenWidth =
                    SetupRecord.ScreenWidth == NarrowWidth ? WideWidth : NarrowWidth;
                widthPressed = true;
                break;
        }
        DrawEmulationLine(item);
    }

    // Applied even when an even number of presses brought a value back: the mark says the key
    // was pressed. The width comes last; it also sets origin mode back to ABSOLUTE.
    RestoreScreen();
    if (cursorPressed) SetCursorVisible(SetupRecord.CursorVisible);
    if (backgroundPressed) SetScreenReverse(Screens.ReverseChoice);
    if (widthPressed) SetScreenWidth(SetupRecord.ScreenWidth);
}
