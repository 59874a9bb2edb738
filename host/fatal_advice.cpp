// The advice after a fatal message: the messages are the program's own texts, each read here
// with the files it names, so that the user learns which file it was and what to do.
#include "host/fatal_advice.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

namespace {

constexpr uintmax_t SetupFileBytes = 26;
constexpr std::string_view DefaultsAfterDeleting = ": delete it to start with the defaults";

bool Says(std::string_view console, std::string_view message)
{
    return console.find(message) != std::string_view::npos;
}

std::string SetupFileAdvice(const std::string& setupFile)
{
    if (setupFile.empty()) return {};
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(setupFile, error);
    if (!error && size < SetupFileBytes) {
        return FileAsNamed(setupFile) + " is damaged (" + std::to_string(size) + " bytes)" +
               std::string(DefaultsAfterDeleting);
    }
    return FileAsNamed(setupFile) + " cannot be read" + std::string(DefaultsAfterDeleting);
}

std::string PortAdvice(const std::string& setupFile)
{
    if (setupFile.empty()) return {};
    const int port = SetupFileComPort(setupFile);
    if (port != 1 && port != 2) {
        return FileAsNamed(setupFile) + " selects COM" + std::to_string(port) +
               ", and the PC has COM1 and COM2" + std::string(DefaultsAfterDeleting);
    }
    return FileAsNamed(setupFile) + " holds a line speed the terminal does not have" +
           std::string(DefaultsAfterDeleting);
}

}  // namespace

std::string FileAsNamed(const std::string& file)
{
    const std::filesystem::path path(file);
    const std::string name = path.filename().string();
    if (name != "MORDAK.SET" && name != "MORDAK.LOG") return file;
    std::error_code error;
    std::filesystem::path directory = std::filesystem::absolute(path, error).parent_path();
    return name + " in " + (error ? path.parent_path().string() : directory.string());
}

int SetupFileComPort(const std::string& setupFile)
{
    std::FILE* file = std::fopen(setupFile.c_str(), "rb");
    if (file == nullptr) return 0;
    const int port = std::fgetc(file);
    std::fclose(file);
    return port == EOF ? 0 : port;
}

std::string FatalAdvice(std::string_view console, const std::string& setupFile,
                        const std::string& logFile)
{
    if (Says(console, "IO error reading setup file")) return SetupFileAdvice(setupFile);
    if (Says(console, "File close error on reading setup file") && !setupFile.empty())
        return FileAsNamed(setupFile) + " could not be closed after reading it: check the file " +
               "system it is on, or delete it to start with the defaults";
    if (Says(console, "could not open com port") || Says(console, "could not close com port"))
        return PortAdvice(setupFile);
    if ((Says(console, "IO error writing setup file") ||
         Says(console, "File close error writing setup file")) &&
        !setupFile.empty())
        return "the settings could not be saved in " + FileAsNamed(setupFile) +
               ": make room on its file system, then save them again (F9, F1)";
    if (logFile.empty()) return {};
    if (Says(console, "IO error opening log file for output") && !setupFile.empty())
        return FileAsNamed(logFile) + " cannot be opened for appending, and " +
               FileAsNamed(setupFile) + " switches logging on: make the log a file you may " +
               "write, or delete the setup file to start with logging off";
    if (Says(console, "IO error writing to log file") || Says(console, "IO error closing log file"))
        return FileAsNamed(logFile) + " could not be written (is its file system full?): it " +
               "holds the bytes written to it before";
    return {};
}
