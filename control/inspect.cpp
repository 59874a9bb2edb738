// InspectProgram: the program's state that its owners may read, copied from the folders that
// keep it.
#include "control/inspect.h"

#include "base/base.h"
#include "screen/screen.h"
#include "serial/serial.h"

ProgramView InspectProgram()
{
    ProgramView view;
    view.CursorRow = CursorRow;
    view.CursorColumn = CursorColumn;
    view.RegionTop = RegionTop;
    view.RegionBottom = RegionBottom;
    view.ScreenWidth = SetupRecord.ScreenWidth;
    const ReceiveRingCounters ring = InspectReceiveRing();
    view.RingCount = ring.Count;
    view.RingHead = ring.Head;
    view.RingTail = ring.Tail;
    view.RingSize = ring.Size;
    return view;
}
