// Placeholders until this folder's operations are built; each goes when its real one exists.
#include "serial/serial.h"

void SerialDefaults() {}
int16_t OpenPort() { return 0; }
int16_t ClosePort() { return 0; }
int16_t ReceivedCount() { return 0; }
uint8_t ReceiveByte() { return 0; }
void SendByte(uint8_t) {}
void SerialExit() {}
