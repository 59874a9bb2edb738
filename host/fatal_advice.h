// What a user can do about the program's fatal end, said after the program's own message once
// the terminal is given back: which file it was and what to do. Knows nothing of the machine,
// so that mordak-replay says the same.
#pragma once

#include <string>
#include <string_view>

// The advice for the fatal message in `console` (what the program wrote to its console), or
// empty when there is nothing to add. `setupFile` is the setup file the program started with
// ("" when it had none), `logFile` the log it writes ("" when that is not the user's own).
std::string FatalAdvice(std::string_view console, const std::string& setupFile,
                        const std::string& logFile);
// The COM port a setup file selects (its first byte), 0 when it cannot be read.
int SetupFileComPort(const std::string& setupFile);
// `file` as the user knows it: "MORDAK.SET in /home/user" for the program's own names, the path
// otherwise.
std::string FileAsNamed(const std::string& file);
