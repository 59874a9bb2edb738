// Starting the program with given settings the way a user does: a setup file, the 26-byte image
// of the record (field by field in the record's order, 16-bit fields little-endian), placed in
// the machine's directory before power-on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/base.h"
#include "files/files.h"
#include "headless/headless.h"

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

inline HeadlessOptions WithSetupFile(const SetupRecordFields& r, HeadlessOptions options = {})
{
    options.Files[std::string(SetupFileName)] = SetupFileImage(r);
    return options;
}
