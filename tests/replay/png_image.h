// A small PNG reader for the browser test's screenshots: 8-bit RGB or RGBA, not interlaced, its
// zlib stream inflated here (stored, fixed and dynamic Huffman blocks), so that the test needs
// no image library. Throws std::runtime_error on anything else or on a damaged file.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct PngImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgb;  // three bytes a pixel, rows top to bottom

    uint32_t Pixel(int x, int y) const  // 0xRRGGBB
    {
        const size_t at = (static_cast<size_t>(y) * Width + x) * 3;
        return Rgb[at] << 16 | Rgb[at + 1] << 8 | Rgb[at + 2];
    }
};

namespace png_detail {

[[noreturn]] inline void Damaged(const char* what)
{
    throw std::runtime_error(std::string("PNG: ") + what);
}

// A canonical Huffman code: how many codes of each length, and the symbols in code order.
struct Huffman {
    std::array<uint16_t, 16> Count{};
    std::vector<uint16_t> Symbol;
};

inline Huffman BuildHuffman(const uint8_t* lengths, int n)
{
    Huffman h;
    for (int i = 0; i < n; ++i) ++h.Count[lengths[i]];
    h.Count[0] = 0;
    std::array<uint16_t, 16> offset{};
    for (int len = 1; len < 15; ++len) offset[len + 1] = offset[len] + h.Count[len];
    h.Symbol.resize(n);
    for (int i = 0; i < n; ++i) {
        if (lengths[i] != 0) h.Symbol[offset[lengths[i]]++] = static_cast<uint16_t>(i);
    }
    return h;
}

class Inflater {
public:
    explicit Inflater(std::string_view in) : in_(in) {}

    std::vector<uint8_t> Run()
    {
        bool last = false;
        while (!last) {
            last = Bits(1) != 0;
            switch (Bits(2)) {
                case 0: Stored(); break;
                case 1: Fixed(); break;
                case 2: Dynamic(); break;
                default: Damaged("bad block type");
            }
        }
        return std::move(out_);
    }

private:
    int Bits(int n)
    {
        while (count_ < n) {
            if (at_ >= in_.size()) Damaged("stream ends early");
            buffer_ |= static_cast<uint32_t>(static_cast<uint8_t>(in_[at_++])) << count_;
            count_ += 8;
        }
        const int value = static_cast<int>(buffer_ & ((1u << n) - 1));
        buffer_ >>= n;
        count_ -= n;
        return value;
    }

    int Decode(const Huffman& h)
    {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len < 16; ++len) {
            code |= Bits(1);
            const int count = h.Count[len];
            if (code - count < first) return h.Symbol[index + (code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        Damaged("bad code");
    }

    void Stored()
    {
        buffer_ = 0;
        count_ = 0;
        if (at_ + 4 > in_.size()) Damaged("stored block ends early");
        const auto byte = [&](size_t i) { return static_cast<uint8_t>(in_[at_ + i]); };
        const size_t length = byte(0) | byte(1) << 8;
        at_ += 4;
        if (at_ + length > in_.size()) Damaged("stored block ends early");
        out_.insert(out_.end(), in_.begin() + at_, in_.begin() + at_ + length);
        at_ += length;
    }

    void Fixed()
    {
        uint8_t lengths[288 + 30];
        for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        for (int i = 0; i < 30; ++i) lengths[288 + i] = 5;
        Codes(BuildHuffman(lengths, 288), BuildHuffman(lengths + 288, 30));
    }

    void Dynamic()
    {
        static constexpr uint8_t Order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                              11, 4,  12, 3, 13, 2, 14, 1, 15};
        const int literals = Bits(5) + 257, distances = Bits(5) + 1, codes = Bits(4) + 4;
        uint8_t lengths[320] = {};
        for (int i = 0; i < codes; ++i) lengths[Order[i]] = static_cast<uint8_t>(Bits(3));
        const Huffman lengthCode = BuildHuffman(lengths, 19);
        for (int i = 0; i < 19; ++i) lengths[i] = 0;
        for (int i = 0; i < literals + distances;) {
            int symbol = Decode(lengthCode);
            if (symbol < 16) {
                lengths[i++] = static_cast<uint8_t>(symbol);
                continue;
            }
            uint8_t value = 0;
            int repeat = 0;
            if (symbol == 16) {
                if (i == 0) Damaged("repeat with no length");
                value = lengths[i - 1];
                repeat = 3 + Bits(2);
            } else {
                repeat = symbol == 17 ? 3 + Bits(3) : 11 + Bits(7);
            }
            if (i + repeat > literals + distances) Damaged("too many lengths");
            while (repeat-- > 0) lengths[i++] = value;
        }
        Codes(BuildHuffman(lengths, literals), BuildHuffman(lengths + literals, distances));
    }

    void Codes(const Huffman& literal, const Huffman& distance)
    {
        static constexpr uint16_t LengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                    15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                    67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static constexpr uint16_t DistanceBase[30] = {
            1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
            193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static constexpr uint8_t DistanceExtra[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                      4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                      9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            int symbol = Decode(literal);
            if (symbol < 256) {
                out_.push_back(static_cast<uint8_t>(symbol));
                continue;
            }
            if (symbol == 256) return;
            symbol -= 257;
            if (symbol >= 29) Damaged("bad length");
            const size_t length = LengthBase[symbol] + Bits(LengthExtra[symbol]);
            const int d = Decode(distance);
            if (d >= 30) Damaged("bad distance");
            const size_t back = DistanceBase[d] + Bits(DistanceExtra[d]);
            if (back > out_.size()) Damaged("distance too far back");
            for (size_t i = 0; i < length; ++i) out_.push_back(out_[out_.size() - back]);
        }
    }

    std::string_view in_;
    size_t at_ = 0;
    uint32_t buffer_ = 0;
    int count_ = 0;
    std::vector<uint8_t> out_;
};

inline uint32_t BigEndian(std::string_view s, size_t at)
{
    const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

}  // namespace png_detail

inline PngImage ReadPng(std::string_view file)
{
    using namespace png_detail;
    if (file.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8)) Damaged("not a PNG");
    PngImage image;
    int channels = 0;
    std::string compressed;
    for (size_t at = 8; at + 8 <= file.size();) {
        const size_t length = BigEndian(file, at);
        const std::string_view type = file.substr(at + 4, 4);
        if (at + 12 + length > file.size()) Damaged("chunk ends early");
        const std::string_view data = file.substr(at + 8, length);
        if (type == "IHDR") {
            if (length < 13) Damaged("short header");
            image.Width = static_cast<int>(BigEndian(data, 0));
            image.Height = static_cast<int>(BigEndian(data, 4));
            if (data[8] != 8 || (data[9] != 2 && data[9] != 6) || data[12] != 0)
                Damaged("only 8-bit RGB or RGBA, not interlaced");
            channels = data[9] == 2 ? 3 : 4;
        } else if (type == "IDAT") {
            compressed += data;
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    if (channels == 0 || compressed.size() < 2 || (compressed[0] & 0x0F) != 8)
        Damaged("no image data");
    const std::vector<uint8_t> raw = Inflater(std::string_view(compressed).substr(2)).Run();
    const size_t stride = static_cast<size_t>(image.Width) * channels;
    if (raw.size() < (stride + 1) * image.Height) Damaged("image data too short");

    // Undo each row's filter (None, Sub, Up, Average, Paeth) against the row above.
    std::vector<uint8_t> row(stride), above(stride, 0);
    image.Rgb.reserve(static_cast<size_t>(image.Width) * image.Height * 3);
    for (int y = 0; y < image.Height; ++y) {
        const uint8_t* line = raw.data() + y * (stride + 1);
        const uint8_t filter = line[0];
        for (size_t i = 0; i < stride; ++i) {
            const int a = i >= static_cast<size_t>(channels) ? row[i - channels] : 0;
            const int b = above[i];
            const int c = i >= static_cast<size_t>(channels) ? above[i - channels] : 0;
            int predicted = 0;
            switch (filter) {
                case 0: break;
                case 1: predicted = a; break;
                case 2: predicted = b; break;
                case 3: predicted = (a + b) / 2; break;
                case 4: {
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                              pc = std::abs(p - c);
                    predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    break;
                }
                default: Damaged("bad filter");
            }
            row[i] = static_cast<uint8_t>(line[1 + i] + predicted);
        }
        for (int x = 0; x < image.Width; ++x) {
            for (int k = 0; k < 3; ++k) image.Rgb.push_back(row[x * channels + k]);
        }
        std::swap(row, above);
    }
    return image;
}
