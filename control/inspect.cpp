// InspectProgram: the program's state that its owners may read, copied from the folders that
// keep it.
#include "control/inspect.h"

#include "control/control.h"
#include "screen/screen.h"
#include "serial/serial_state.h"

ProgramView InspectProgram()
{
    ProgramView view;
    view.CursorRow = CursorRow;
    view.CursorColumn = CursorColumn;
    view.RegionTop = RegionTop;
    view.RegionBottom = RegionBottom;
    view.ScreenWidth = SetupRecord.ScreenWidth;
    view.RingCount = RingCount;
    view.RingHead = RingHead;
    view.RingTail = RingTail;
    view.RingSize = RingSize;
    return view;
}
