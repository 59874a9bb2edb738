// Files sent and received through the distribution's lrzsz on the line: the command for each
// protocol, and its -vv progress on standard error read for the host's row ("Sending: NAME",
// "Bytes Sent: N/ SIZE BPS:RATE", the YMODEM and XMODEM sector and block counts).
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "host/tools/host_tools.h"

const std::string TransferAbort = std::string(8, '\x18') + std::string(8, '\x08');

namespace {

const char* ProtocolName(TransferProtocol protocol)
{
    switch (protocol) {
        case TransferProtocol::Zmodem: return "ZMODEM";
        case TransferProtocol::Ymodem: return "YMODEM";
        case TransferProtocol::Xmodem: return "XMODEM";
        case TransferProtocol::XmodemCrc: return "XMODEM-CRC";
        case TransferProtocol::Xmodem1k: return "XMODEM-1K";
    }
    return "";
}

// One message of lrzsz's, as it stands between two CRs or LFs.
void ReadMessage(TransferProgress& progress, const std::string& message)
{
    const size_t start = message.find_first_not_of(' ');
    if (start == std::string::npos) return;
    const std::string text = message.substr(start);
    uint64_t bytes = 0;
    uint64_t size = 0;
    uint64_t rate = 0;
    unsigned sectors = 0;
    unsigned kilobytes = 0;
    for (const char* name : {"Sending: ", "Receiving: "}) {
        if (text.rfind(name, 0) == 0) {
            progress.File = text.substr(std::strlen(name));
            progress.Bytes = progress.Size = progress.Rate = 0;
            return;
        }
    }
    if (std::sscanf(text.c_str(), "Bytes Sent: %" SCNu64 "/ %" SCNu64 " BPS:%" SCNu64, &bytes,
                    &size, &rate) >= 2 ||
        std::sscanf(text.c_str(), "Bytes received: %" SCNu64 "/ %" SCNu64 " BPS:%" SCNu64, &bytes,
                    &size, &rate) >= 2) {
        progress.Bytes = bytes;
        progress.Size = size;
        if (rate != 0) progress.Rate = rate;
        return;
    }
    if (std::sscanf(text.c_str(), "Bytes received: %" SCNu64 " BPS:%" SCNu64, &bytes, &rate) == 2) {
        progress.Bytes = bytes;
        progress.Rate = rate;
        return;
    }
    if (std::sscanf(text.c_str(), "%*[YX]modem sectors/kbytes sent: %u/ %uk", &sectors,
                    &kilobytes) == 2) {
        progress.Bytes = uint64_t{kilobytes} * 1024;
        return;
    }
    if (std::sscanf(text.c_str(), "Blocks received: %u", &sectors) == 1) return;
    progress.Last = text;
}

ProgramResult RunTransfer(uint8_t com, std::vector<std::string> arguments, std::string directory,
                          std::string title)
{
    LineProgram program;
    program.Arguments = std::move(arguments);
    program.Directory = std::move(directory);
    program.Title = std::move(title);
    program.Transfer = true;
    return RunProgramOnLine(com, program);
}

}  // namespace

void ReadTransferProgress(TransferProgress& progress, std::string& pending, const char* bytes,
                          size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            ReadMessage(progress, pending);
            pending.clear();
        } else if (static_cast<unsigned char>(bytes[i]) >= 0x20 && pending.size() < 200) {
            pending += bytes[i];
        }
    }
}

std::string TransferProgressText(const TransferProgress& progress, int width)
{
    if (progress.File.empty()) return progress.Last;
    std::string text = progress.File + "  " + std::to_string(progress.Bytes);
    if (progress.Size != 0) text += "/" + std::to_string(progress.Size);
    text += " bytes";
    if (progress.Rate != 0) text += "  " + std::to_string(progress.Rate) + " B/s";
    const int bar = 20;
    if (progress.Size != 0 && static_cast<int>(text.size()) + bar + 4 <= width) {
        const uint64_t filled = std::min<uint64_t>(bar, progress.Bytes * bar / progress.Size);
        text += "  [" + std::string(filled, '#') + std::string(bar - filled, '.') + "]";
    }
    return text;
}

ProgramResult SendFile(uint8_t com, TransferProtocol protocol, const std::string& path)
{
    std::vector<std::string> arguments;
    switch (protocol) {
        case TransferProtocol::Zmodem: arguments = {"sz", "-vv"}; break;
        case TransferProtocol::Ymodem: arguments = {"sb", "-vv"}; break;
        case TransferProtocol::Xmodem:
        case TransferProtocol::XmodemCrc: arguments = {"sx", "-vv"}; break;
        case TransferProtocol::Xmodem1k: arguments = {"sx", "-vv", "-k"}; break;
    }
    // A name that starts with a dash is a file, never an option.
    arguments.push_back("--");
    arguments.push_back(path);
    return RunTransfer(com, arguments, "",
                       std::string("Sending ") + path + " (" + ProtocolName(protocol) + ")");
}

ProgramResult ReceiveFile(uint8_t com, TransferProtocol protocol, const std::string& name)
{
    // Restricted (-R): no absolute name, no parent directory, no new directory or hidden file
    // from the far end; -E keeps a file already there and gives the new one another name.
    std::vector<std::string> arguments;
    switch (protocol) {
        case TransferProtocol::Zmodem: arguments = {"rz", "-vv", "-R", "-E"}; break;
        case TransferProtocol::Ymodem: arguments = {"rb", "-vv", "-R", "-E"}; break;
        case TransferProtocol::Xmodem:
        case TransferProtocol::Xmodem1k: arguments = {"rx", "-vv", "-R", "-E"}; break;
        case TransferProtocol::XmodemCrc: arguments = {"rx", "-vv", "-R", "-E", "-c"}; break;
    }
    const bool xmodem = protocol == TransferProtocol::Xmodem ||
                        protocol == TransferProtocol::XmodemCrc ||
                        protocol == TransferProtocol::Xmodem1k;
    if (xmodem) {
        arguments.push_back("--");
        arguments.push_back(name);
    }
    return RunTransfer(com, arguments, HostToolOptions().DownloadDir,
                       std::string("Receiving") + (xmodem ? " " + name : std::string()) + " (" +
                           ProtocolName(protocol) + ")");
}
