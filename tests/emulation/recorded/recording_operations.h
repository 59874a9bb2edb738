// The operations the interpreter calls, as a recording stand-in: each call is appended to
// CallLog as text ("CursorTo(10,5) PutChar('x')"), for the tests where which operations the
// interpreter calls, in which order, with which arguments, is the point.
#pragma once

#include <string>

// Every call since the last TakeCalls, one after the other, separated by blanks.
std::string TakeCalls();
