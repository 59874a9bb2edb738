// Placeholders for the machine's services until their devices are built; each is removed when
// the real service exists in its own file.
#include "platform/machine.h"

uint8_t PortIn(uint16_t) { return 0xFF; }
void PortOut(uint16_t, uint8_t) {}
void DisableInterrupts() {}
void EnableInterrupts() {}
uint8_t PeekByte(uint16_t, uint16_t) { return 0xFF; }
uint16_t PeekWord(uint16_t, uint16_t) { return 0xFFFF; }
void PokeWord(uint16_t, uint16_t, uint16_t) {}
void CopyFromMemory(uint16_t, uint16_t, uint8_t*, uint16_t) {}
void CopyToMemory(uint16_t, uint16_t, const uint8_t*, uint16_t) {}
void MoveMemory(uint16_t, uint16_t, uint16_t, uint16_t) {}
void BiosSetVideoMode(uint8_t) {}
void BiosSetCursorPosition(uint8_t, uint8_t) {}
void BiosScrollUp(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
void BiosScrollDown(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
uint16_t BiosReadCharacterAndAttribute() { return 0x0720; }
uint16_t BiosGetVideoMode() { return 0x5003; }
uint8_t BiosDisplayCombination() { return 0x1A; }
EgaInformation BiosEgaInformation(EgaInformation passed) { return passed; }
FarPointer BiosGetShadowBuffer(FarPointer buffer) { return buffer; }
void BiosUpdateDisplay(FarPointer, uint16_t) {}
uint16_t BiosReadKey() { return 0x4400; }
bool BiosKeyStatus(uint16_t&) { return false; }
InterruptRoutine DosGetInterruptVector(uint8_t) { return nullptr; }
void DosSetInterruptVector(uint8_t, InterruptRoutine) {}
void InstallHeapReturnsNull() {}
void* HeapAllocate(uint32_t) { return nullptr; }
int16_t FileOpenExisting(const char*, FileHandle&) { return IoFileNotFound; }
int16_t FileCreate(const char*, FileHandle&) { return IoAccessDenied; }
int16_t FileRead(FileHandle, void*, uint16_t, uint16_t& moved) { moved = 0; return IoInvalidHandle; }
int16_t FileWrite(FileHandle, const void*, uint16_t, uint16_t& moved) { moved = 0; return IoInvalidHandle; }
int16_t FileClose(FileHandle) { return IoInvalidHandle; }
int16_t FileRename(const char*, const char*) { return IoAccessDenied; }
int16_t FileDelete(const char*) { return IoAccessDenied; }
int16_t StreamOpenAppend(const char*, uint8_t*, uint16_t, StreamHandle&) { return IoFileNotFound; }
int16_t StreamCreate(const char*, uint8_t*, uint16_t, StreamHandle&) { return IoAccessDenied; }
int16_t StreamWriteByte(StreamHandle, uint8_t) { return IoInvalidHandle; }
int16_t StreamFlush(StreamHandle) { return IoInvalidHandle; }
int16_t StreamClose(StreamHandle) { return IoInvalidHandle; }
void ConsoleWrite(const char*, size_t) {}
ExitStep RegisterExitStep(ExitStep) { return nullptr; }
void EndProcess(uint8_t) { throw 0; }
void SpeakerOn(uint16_t) {}
void SpeakerOff() {}
void WaitMilliseconds(uint16_t) {}
void ReleaseTimeSlice() {}
