// Starting the program with given settings the way a user does: a setup file, the 26-byte image
// of the record (field by field in the record's order, 16-bit fields little-endian), placed in
// the machine's directory before power-on. The one place that knows the file's layout outside
// files/: the tools, the fuzz targets and the tests build every setup file here, a damaged one
// as a whole one with some bytes replaced (WithBytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/base.h"
#include "files/files.h"
#include "headless/headless.h"

// The file's length and where each field starts in it.
inline constexpr size_t SetupFileBytes = 26;
inline constexpr size_t ComPortAt = 0;
inline constexpr size_t BaudRateAt = 1;
inline constexpr size_t ParityAt = 3;
inline constexpr size_t DataBitsAt = 9;
inline constexpr size_t ForegroundAt = 11;
inline constexpr size_t BackgroundAt = 12;
inline constexpr size_t SnowCheckAt = 13;
inline constexpr size_t OriginModeAt = 14;
inline constexpr size_t AutoWrapAt = 16;
inline constexpr size_t ScreenReverseAt = 19;
inline constexpr size_t LoggingAt = 20;

inline std::string SetupFileImage(const SetupRecordFields& r)
{
    std::string image;
    auto byte = [&image](uint8_t b) { image.push_back(static_cast<char>(b)); };
    auto word = [&byte](uint16_t w) {
        byte(w & 0xFF);
        byte(w >> 8);
    };
    byte(r.ComPort);
    word(r.BaudRate);
    byte(r.Parity.Length);
    for (char c : r.Parity.Chars) byte(static_cast<uint8_t>(c));
    for (uint8_t b :
         {r.DataBits, r.StopBits, r.ForegroundColor, r.BackgroundColor, r.SnowCheck, r.OriginMode,
          r.InsertMode, r.AutoWrap, r.NewLineMode, r.CursorVisible, r.ScreenReverse, r.Logging}) {
        byte(b);
    }
    word(r.ScreenWidth);
    for (uint8_t b : {r.BackspaceCode, r.KeyClick, r.KeypadApplication}) byte(b);
    return image;
}

// The line settings of a record; everything else keeps its initial value.
inline SetupRecordFields LineSettings(uint8_t comPort, uint16_t baudRate,
                                      std::string_view parity = "NONE", uint8_t dataBits = 8,
                                      uint8_t stopBits = 1)
{
    SetupRecordFields r;
    r.ComPort = comPort;
    r.BaudRate = baudRate;
    r.Parity = {static_cast<uint8_t>(parity.size()), {}};
    parity.copy(r.Parity.Chars.data(), r.Parity.Chars.size());
    r.DataBits = dataBits;
    r.StopBits = stopBits;
    return r;
}

// `file` with `bytes` in place of its own from `at` on.
inline std::string WithBytes(std::string file, size_t at, std::string_view bytes)
{
    file.replace(at, bytes.size(), bytes);
    return file;
}

// A machine that starts with `contents` as its setup file, whole or not.
inline HeadlessOptions WithSetupFile(std::string contents, HeadlessOptions options = {})
{
    options.Files[std::string(SetupFileName)] = std::move(contents);
    return options;
}

inline HeadlessOptions WithSetupFile(const SetupRecordFields& r, HeadlessOptions options = {})
{
    return WithSetupFile(SetupFileImage(r), std::move(options));
}
