// Placeholders until this folder's operations are built; each goes when its real one exists.
#include "screen/screen.h"

uint8_t StartupVideoMode = 0;
uint16_t ScreenColumns = 80;
uint16_t ScreenRows = 25;
uint16_t VideoSegment = 0xB800;
uint16_t VideoOffset = 0;
uint16_t ChangedCells = 0;
bool Shadowed = false;
void BeginScreenWrite(uint16_t, uint16_t) {}
void EndScreenWrite() {}
void PutCell(uint8_t, uint16_t, uint16_t) {}
void WriteStringAt(uint16_t, uint16_t, uint8_t, std::string_view) {}
uint8_t BaseAttribute = 0x07;
uint8_t ReverseAttribute = 0x70;
uint8_t NormalAttribute = 0x07;
uint8_t CurrentAttribute = 0x07;
uint8_t ReverseOf(uint8_t a) { return a; }
void SetRendition(uint8_t) {}
void AddRendition(uint8_t) {}
void RemoveRendition(uint8_t) {}
void SetScreenReverse(uint8_t) {}
void RecolourScreen() {}
int16_t CursorColumn = 1;
int16_t CursorRow = 1;
uint8_t FirstTermRow = 1;
uint8_t LastTermRow = 24;
uint8_t RegionTop = 1;
uint8_t RegionBottom = 24;
void CursorTo(int16_t, int16_t) {}
void CursorBy(int16_t, int16_t) {}
void Index() {}
void ReverseIndex() {}
void SetRegion(uint16_t, uint16_t) {}
void EraseBelow() {}
void EraseAbove() {}
void EraseTerminal() {}
void EraseLineRight() {}
void EraseLineLeft() {}
void SaveCursor() {}
void RestoreCursor() {}
void SetCursorVisible(uint8_t) {}
void PlaceHardwareCursor() {}
void PutChar(uint8_t) {}
void InvokeCharset(uint16_t) {}
void DesignateCharset(uint16_t, uint8_t) {}
void TabForward() {}
void SetTabStop() {}
void ClearTabStop() {}
void ClearAllTabStops() {}
void SetDefaultTabs() {}
void SetScreenWidth(uint16_t) {}
void ScreenInit() {}
void SaveScreen() {}
void RestoreScreen() {}
