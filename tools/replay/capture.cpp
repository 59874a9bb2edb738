// CaptureReader: a raw capture passed through as it is read, or an asciicast v2 recording read
// one event a line. An event is [TIME, CODE, TEXT]; only output ("o") events carry what the
// line received; input, marker and resize events are stepped over.
#include "tools/replay/capture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The longest first line looked at for a header; a raw capture is passed on whatever it holds.
constexpr size_t HeaderLimit = 64 * 1024;

void SkipBlanks(std::string_view text, size_t& at)
{
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
        ++at;
}

void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A character of an event's text as the line's bytes: up to FFh the byte itself.
void AppendCharacter(std::string& out, uint32_t c)
{
    if (c <= 0xFF) {
        out += static_cast<char>(c);
    } else {
        AppendUtf8(out, c);
    }
}

bool Hex4(std::string_view text, size_t at, uint32_t& value)
{
    if (at + 4 > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return false;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return true;
}

// A JSON string at `at` (its opening quote), its characters as bytes into `out`.
bool ParseString(std::string_view text, size_t& at, std::string& out)
{
    if (at >= text.size() || text[at] != '"') return false;
    ++at;
    while (at < text.size()) {
        const auto c = static_cast<uint8_t>(text[at]);
        if (c == '"') {
            ++at;
            return true;
        }
        if (c == '\\') {
            if (at + 1 >= text.size()) return false;
            const char e = text[at + 1];
            at += 2;
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    uint32_t value = 0;
                    if (!Hex4(text, at, value)) return false;
                    at += 4;
                    uint32_t low = 0;
                    // A surrogate pair is one character beyond FFFFh.
                    if (value >= 0xD800 && value < 0xDC00 && at + 6 <= text.size() &&
                        text[at] == '\\' && text[at + 1] == 'u' && Hex4(text, at + 2, low) &&
                        low >= 0xDC00 && low < 0xE000) {
                        value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
                        at += 6;
                    }
                    AppendCharacter(out, value);
                    break;
                }
                default: return false;
            }
            continue;
        }
        // A character written as it is: its UTF-8 bytes make one character.
        size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (at + length > text.size()) length = 1;
        uint32_t value = length == 1 ? c : c & (0x7Fu >> length);
        for (size_t k = 1; k < length; ++k)
            value = value << 6 | (static_cast<uint8_t>(text[at + k]) & 0x3F);
        AppendCharacter(out, value);
        at += length;
    }
    return false;
}

// [TIME, "CODE", "TEXT"]
bool ParseEvent(std::string_view line, double& time, std::string& code, std::string& data)
{
    size_t at = 0;
    SkipBlanks(line, at);
    if (at >= line.size() || line[at] != '[') return false;
    ++at;
    SkipBlanks(line, at);
    const std::string number(line.substr(at, 40));
    char* end = nullptr;
    time = std::strtod(number.c_str(), &end);
    if (end == number.c_str()) return false;
    at += static_cast<size_t>(end - number.c_str());
    for (std::string* field : {&code, &data}) {
        SkipBlanks(line, at);
        if (at >= line.size() || line[at] != ',') return false;
        ++at;
        SkipBlanks(line, at);
        if (!ParseString(line, at, *field)) return false;
    }
    SkipBlanks(line, at);
    if (at >= line.size() || line[at] != ']') return false;
    ++at;
    SkipBlanks(line, at);
    return at == line.size();
}

// The header's "version", or -1 when the line is no header object.
long HeaderVersion(std::string_view line)
{
    size_t at = 0;
    SkipBlanks(line, at);
    if (at >= line.size() || line[at] != '{') return -1;
    size_t end = line.find_last_not_of(" \t\r\n");
    if (line[end] != '}') return -1;
    const size_t key = line.find("\"version\"");
    if (key == std::string_view::npos) return -1;
    at = key + 9;
    SkipBlanks(line, at);
    if (at >= line.size() || line[at] != ':') return -1;
    ++at;
    SkipBlanks(line, at);
    const std::string number(line.substr(at, 12));
    char* after = nullptr;
    const long version = std::strtol(number.c_str(), &after, 10);
    return after == number.c_str() ? -1 : version;
}

}  // namespace

bool CaptureReader::Open(std::FILE* file, std::string& message)
{
    file_ = file;
    // The first line, as far as a header could reach.
    int c = 0;
    while (pending_.size() < HeaderLimit && (c = std::fgetc(file_)) != EOF) {
        pending_ += static_cast<char>(c);
        if (c == '\n') break;
    }
    if (c == EOF && std::ferror(file_)) readError_ = errno;
    const long version = HeaderVersion(pending_);
    if (version < 0) return true;  // a raw capture: the bytes read so far come first
    if (version != 2) {
        message = "an asciicast recording of version " + std::to_string(version) +
                  " (only version 2 is read)";
        return false;
    }
    recording_ = true;
    pending_.clear();
    return true;
}

bool CaptureReader::NextEvent()
{
    char* text = nullptr;
    size_t size = 0;
    for (;;) {
        const ssize_t length = getline(&text, &size, file_);
        if (length < 0) {
            if (std::ferror(file_)) readError_ = errno;
            break;
        }
        ++line_;
        std::string_view line(text, static_cast<size_t>(length));
        const bool whole = !line.empty() && line.back() == '\n';
        if (line.find_first_not_of(" \t\r\n") == std::string_view::npos) continue;
        double time = 0;
        std::string code;
        std::string data;
        if (!ParseEvent(line, time, code, data)) {
            // The last line of a recording whose writer was killed may be cut off: what came
            // before it is the recording.
            if (whole) problem_ = "line " + std::to_string(line_) + " is no asciicast event";
            break;
        }
        if (stopAfter_ >= 0 && time > stopAfter_) break;
        if (code != "o" || data.empty()) continue;
        pending_ = std::move(data);
        given_ = 0;
        std::free(text);
        return true;
    }
    std::free(text);
    ended_ = true;
    return false;
}

size_t CaptureReader::Read(uint8_t* to, size_t max)
{
    size_t count = 0;
    while (count < max) {
        if (given_ < pending_.size()) {
            const size_t n = std::min(max - count, pending_.size() - given_);
            std::memcpy(to + count, pending_.data() + given_, n);
            given_ += n;
            count += n;
            continue;
        }
        pending_.clear();
        given_ = 0;
        if (ended_ || readError_ != 0) break;
        if (recording_) {
            if (!NextEvent()) break;
            continue;
        }
        const size_t n = std::fread(to + count, 1, max - count, file_);
        count += n;
        if (n == 0) {
            if (std::ferror(file_)) readError_ = errno;
            ended_ = true;
        }
    }
    return count;
}
