// Placeholders until this folder's operations are built; each goes when its real one exists.
#include "emulation/emulation.h"

CharHandlerRoutine CharHandler = nullptr;
void FeedByte(uint8_t) {}
void SetAnsiMode(uint16_t, uint8_t) {}
void SetDecMode(uint16_t, uint8_t) {}
void TerminalReset() {}
void SendDeviceAttributes() {}
void Bell() {}
