// InspectProgram: the program's state that its owners may read, copied from what the folders
// that keep it offer for inspection.
#include "control/read_back.h"

#include "base/base.h"
#include "screen/screen.h"
#include "serial/serial.h"

ProgramView InspectProgram()
{
    ProgramView view;
    const ScreenInspection screen = InspectScreen();
    view.CursorRow = screen.CursorRow;
    view.CursorColumn = screen.CursorColumn;
    view.RegionTop = screen.RegionTop;
    view.RegionBottom = screen.RegionBottom;
    view.BaseAttribute = screen.BaseAttribute;
    view.ReverseAttribute = screen.ReverseAttribute;
    view.ScreenWidth = SetupRecord.ScreenWidth;
    const ReceiveRingCounters ring = InspectReceiveRing();
    view.RingCount = ring.Count;
    view.RingHead = ring.Head;
    view.RingTail = ring.Tail;
    view.RingSize = ring.Size;
    view.RingDropped = ring.Dropped;
    return view;
}
