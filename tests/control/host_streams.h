// Random host streams for the comparison of fused and step-by-step passes: fragments of what
// hosts send, drawn by weight from a fixed seed, so that each stream is the same in every run.
// The shapes follow the benchmark workloads (plain lines, full lines, renditions, cursor
// positioning, a scrolling region, line drawing); Everything adds what touches the machine or the
// terminal's whole state: bells, identification requests, resets, width changes, reverse screen,
// the cursor hidden and shown, new-line mode, long parameter lists and arbitrary bytes; Sequences
// the escape and control sequences taken whole, with finals of every value.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <utility>

namespace streams {

enum Fragment : uint8_t {
    Text,            // 1-80 printable ASCII characters
    HighText,        // 1-20 characters 80h-FFh
    FullLine,        // 80 characters, CR LF
    NewLine,         // CR LF
    Controls,        // one of LF CR BS HT VT FF
    Rendition,       // SGR with 0-3 parameters
    Position,        // CUP or HVP, now and then out of range
    Move,            // CUU CUD CUF CUB by 0-12
    Erase,           // EL or ED 0-2
    Insert,          // IRM on or off
    Wrap,            // DECAWM on or off
    Origin,          // DECOM on or off and a position
    Region,          // DECSTBM, now and then the whole screen
    Charsets,        // SCS G0 or G1, SO, SI, with line-drawing characters
    SaveRestore,     // DECSC, DECRC, IND, NEL, RI, HTS, TBC
    Bell,            // BEL
    Identify,        // DA or DECID
    Reset,           // RIS
    Width,           // DECCOLM
    Reverse,         // DECSCNM
    Shown,           // DECTCEM on or off, now and then at the right margin
    NewLineMode,     // LNM
    AnyBytes,        // 1-8 bytes of any value
    Parameters,      // a control sequence of 0-14 parameters of up to 7 digits, private or not
    AnyDesignation,  // ESC ( or ESC ) and a byte of any value
    AnyFinal,        // a control sequence of 0-12 parameters ended by a byte of any value
    FragmentCount,
};

using Weights = std::array<uint16_t, FragmentCount>;

inline Weights Shape(std::initializer_list<std::pair<Fragment, uint16_t>> weights)
{
    Weights w{};
    for (auto [fragment, weight] : weights) w[fragment] = weight;
    return w;
}

inline const Weights Plain = Shape({{Text, 10}, {NewLine, 10}});
inline const Weights Dense = Shape({{FullLine, 10}, {Wrap, 1}});
inline const Weights Renditions = Shape({{Text, 10}, {Rendition, 10}, {NewLine, 2}});
inline const Weights Cursor =
    Shape({{Text, 10}, {Position, 8}, {Insert, 1}, {Controls, 3}, {Move, 3}, {Erase, 1}});
inline const Weights ScrollRegion =
    Shape({{Text, 10}, {NewLine, 8}, {Region, 1}, {SaveRestore, 2}, {Origin, 1}, {Position, 1}});
inline const Weights Graphics = Shape({{Text, 6}, {Charsets, 6}, {NewLine, 2}});
inline const Weights Sequences = Shape({{Text, 10},
                                        {AnyDesignation, 4},
                                        {AnyFinal, 4},
                                        {Charsets, 3},
                                        {Rendition, 4},
                                        {Parameters, 2},
                                        {NewLine, 2},
                                        {Controls, 1}});
inline const Weights Everything = Shape({
    {Text, 40},    {HighText, 4}, {FullLine, 4},    {NewLine, 12}, {Controls, 8},   {Rendition, 8},
    {Position, 8}, {Move, 6},     {Erase, 3},       {Insert, 2},   {Wrap, 2},       {Origin, 2},
    {Region, 2},   {Charsets, 6}, {SaveRestore, 4}, {Bell, 1},     {Identify, 1},   {Reset, 1},
    {Width, 1},    {Reverse, 1},  {NewLineMode, 1}, {AnyBytes, 3}, {Parameters, 3}, {Shown, 2},
});

class Writer {
public:
    explicit Writer(uint32_t seed) : random_(seed) {}

    std::string Stream(const Weights& weights, size_t bytes)
    {
        std::discrete_distribution<int> pick(weights.begin(), weights.end());
        out_.clear();
        while (out_.size() < bytes) Add(static_cast<Fragment>(pick(random_)));
        out_.resize(bytes);
        return out_;
    }

private:
    std::mt19937 random_;
    std::string out_;

    unsigned Below(unsigned n) { return static_cast<unsigned>(random_() % n); }
    void Put(const char* text) { out_ += text; }
    void Csi(const std::string& body) { out_ += "\x1b[" + body; }
    std::string Number(unsigned n) { return std::to_string(Below(n)); }
    void Characters(unsigned count, char first, unsigned range)
    {
        for (unsigned i = 0; i < count; ++i) out_ += static_cast<char>(first + Below(range));
    }

    void Add(Fragment fragment)
    {
        static const char* const RenditionCodes[] = {"0",  "1",  "4", "5",  "7",  "22",   "24",
                                                     "25", "27", "",  "31", "44", "1;4;7"};
        switch (fragment) {
            case Text: Characters(1 + Below(80), 0x20, 95); break;
            case HighText: Characters(1 + Below(20), static_cast<char>(0x80), 128); break;
            case FullLine:
                Characters(80, 0x20, 95);
                Put("\r\n");
                break;
            case NewLine: Put("\r\n"); break;
            case Controls: out_ += "\n\r\b\t\v\f"[Below(6)]; break;
            case Rendition: {
                std::string body;
                for (unsigned i = Below(4); i > 0; --i) {
                    body += RenditionCodes[Below(std::size(RenditionCodes))];
                    if (i > 1) body += ';';
                }
                Csi(body + "m");
                break;
            }
            case Position:
                Csi(Number(Below(16) == 0 ? 40 : 25) + ";" + Number(Below(16) == 0 ? 200 : 81) +
                    (Below(8) == 0 ? "f" : "H"));
                break;
            case Move: Csi(Number(13) + "ABCD"[Below(4)]); break;
            case Erase: Csi(Number(3) + (Below(8) == 0 ? "J" : "K")); break;
            case Insert: Csi(Below(2) ? "4h" : "4l"); break;
            case Wrap: Csi(Below(2) ? "?7h" : "?7l"); break;
            case Origin:
                Csi(Below(2) ? "?6h" : "?6l");
                Csi("1;1H");
                break;
            case Region:
                if (Below(4) == 0) {
                    Csi("r");
                } else {
                    Csi(Number(12) + ";" + std::to_string(12 + Below(14)) + "r");
                }
                break;
            case Charsets: {
                static const char* const Switches[] = {"\x1b(0", "\x1b(B", "\x1b)0", "\x1b)B",
                                                       "\x0e",   "\x0f",   "\x1b(A"};
                Put(Switches[Below(std::size(Switches))]);
                static const char LineDrawing[] = "lqkxmjntuvwfgy_`~";
                for (unsigned i = 1 + Below(12); i > 0; --i)
                    out_ += LineDrawing[Below(sizeof LineDrawing - 1)];
                break;
            }
            case SaveRestore: {
                static const char* const Escapes[] = {
                    "\x1b"
                    "7",
                    "\x1b"
                    "8",
                    "\x1b"
                    "D",
                    "\x1b"
                    "E",
                    "\x1bM",
                    "\x1bH",
                    "\x1b[g",
                    "\x1b[3g"};
                Put(Escapes[Below(std::size(Escapes))]);
                break;
            }
            case Bell: Put("\a"); break;
            case Identify: Put(Below(2) ? "\x1b[c" : "\x1bZ"); break;
            case Reset:
                Put("\x1b"
                    "c");
                break;
            case Width: Csi(Below(2) ? "?3h" : "?3l"); break;
            case Reverse: Csi(Below(2) ? "?5h" : "?5l"); break;
            case Shown:
                // Shown again with the wrap pending, the cursor stays where it was parked.
                if (Below(4) == 0) Csi("1;80Hx");
                Csi(Below(2) ? "?25h" : "?25l");
                break;
            case NewLineMode: Csi(Below(2) ? "20h" : "20l"); break;
            case AnyBytes:
                for (unsigned i = 1 + Below(8); i > 0; --i) out_ += static_cast<char>(Below(256));
                break;
            case Parameters: {
                std::string body = Below(4) == 0 ? "?" : "";
                for (unsigned i = Below(15); i > 0; --i) {
                    for (unsigned digits = Below(8); digits > 0; --digits) body += Number(10);
                    if (i > 1) body += ';';
                }
                Csi(body + "mHJKrhlgABCDq"[Below(13)]);
                break;
            }
            case AnyDesignation:
                Put(Below(2) ? "\x1b(" : "\x1b)");
                out_ += static_cast<char>(Below(256));
                break;
            case AnyFinal: {
                std::string body;
                for (unsigned i = Below(13); i > 0; --i) {
                    body += Number(30);
                    if (i > 1) body += ';';
                }
                Csi(body);
                out_ += static_cast<char>(Below(256));
                break;
            }
            case FragmentCount: break;
        }
    }
};

}  // namespace streams
