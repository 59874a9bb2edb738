// The held screen: a run of bytes that nobody looks into while it is interpreted, so that what
// each step would leave in video memory and in the BIOS cursor only has to be there at its end.
#include "screen/screen.h"
#include "screen/screen_internal.h"

void HoldScreen()
{
    Screen.Held = true;
    NoteHeldWrites();
}

void ReleaseScreen()
{
    Screen.Held = false;
    OrderHeldRows();
    PlaceOwedCursor();
}
