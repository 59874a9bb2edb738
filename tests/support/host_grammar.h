// A grammar of host streams over everything the terminal obeys, as tokens: text (with bytes from
// 80h), controls, every ESC form, control sequences with parameters at their edges (empty, 0, the
// screen's limits, 32767, 65535, 65536 and past), controls inside sequences, more separators
// than parameters, the cursor hidden and shown around text at the margins, regions and origin
// mode, insert and new-line mode, character sets with SO and SI, width changes, resets. Each
// seed gives its own stream.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace streams {

class Grammar {
public:
    explicit Grammar(uint32_t seed) : random_(seed) {}

    std::vector<std::string> Stream(size_t tokens)
    {
        std::vector<std::string> stream;
        for (size_t i = 0; i < tokens; ++i) stream.push_back(Token());
        return stream;
    }

private:
    size_t Below(size_t n) { return random_() % n; }
    template <typename T, size_t N>
    const T& Pick(const T (&choices)[N])
    {
        return choices[Below(N)];
    }

    std::string Number()
    {
        static const char* const Edges[] = {
            "",    "0",   "1",   "2",     "23",    "24",    "25",    "79",    "80",    "81",
            "131", "132", "133", "32767", "32768", "65535", "65536", "65537", "00001", "999999"};
        return Pick(Edges);
    }

    std::string Parameters(size_t most)
    {
        std::string p = Number();
        for (size_t n = Below(most + 1); n > 0; --n) p += ";" + Number();
        return p;
    }

    // A control where a sequence is under way: most end or pass through it.
    std::string Control()
    {
        static const char Controls[] = {0x00, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C,
                                        0x0D, 0x0E, 0x0F, 0x18, 0x1A, 0x1B, 0x7F};
        return std::string(1, Pick(Controls));
    }

    std::string Text()
    {
        std::string text;
        for (size_t n = 1 + Below(Below(4) == 0 ? 200 : 12); n > 0; --n) {
            const size_t kind = Below(10);
            text += static_cast<char>(kind < 8 ? 0x20 + Below(0x5F) : 0x80 + Below(0x80));
        }
        return text;
    }

    std::string Token()
    {
        static const char* const Modes[] = {"?25", "?6", "?7", "?3",   "?5",
                                            "?1",  "4",  "20", "?25;6"};
        static const char Finals[] = "ABCDHfJKmhlrgcn@EFGILMPSTXZ`abdeiq~";
        static const char* const Escapes[] = {"D", "E",  "M",  "H",  "7",  "8",  "=",  ">", "c",
                                              "Z", "#8", "#3", "(0", ")0", "(B", ")A", "(x"};
        switch (Below(14)) {
            case 0:
            case 1:
            case 2: return Text();
            case 3: return Control();
            case 4: return "\x1b" + std::string(Pick(Escapes));
            case 5: return "\x1b[" + Parameters(3) + Finals[Below(sizeof Finals - 1)];
            case 6: return "\x1b[" + std::string(Pick(Modes)) + (Below(2) ? "h" : "l");
            case 7: return "\x1b[" + Number() + ";" + Number() + (Below(2) ? "H" : "f");
            case 8: return "\x1b[" + Number() + ";" + Number() + "r";
            case 9: return "\x1b[" + Parameters(2) + Control() + Parameters(1) + "H";  // inside
            case 10: return "\x1b[" + Parameters(12) + "m";  // separators past ten abandon it
            case 11: return "\x1b[?25l" + Text() + "\x1b[?25h";
            case 12: return std::string(Below(2) ? "\x0e" : "\x0f") + Text();
            default: return "\r\n" + Text();
        }
    }

    std::mt19937 random_;
};

inline std::string Joined(const std::vector<std::string>& tokens)
{
    std::string bytes;
    for (const std::string& t : tokens) bytes += t;
    return bytes;
}

}  // namespace streams
