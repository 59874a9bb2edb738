// ScreenPage: the screen as an HTML page. One <pre> holds the rows, one line each; a row is runs
// of cells that look alike, each run a <span> whose classes give its look: fN the foreground
// (0-f, the sixteen CGA colours), bN the background (0-7), k blink, u underline, c the cursor.
// A glyph outside ASCII sits in an <i> one cell wide, so that a glyph the font lacks keeps the
// grid. Every character is written as text (the five characters HTML gives a meaning are
// entities), so no byte on the screen can become markup.
#include "tools/replay/html.h"

#include <cstdio>

#include "platform/cp437.h"
#include "platform/pc_hardware.h"

namespace {

// The sixteen colours as the CGA shows them, in attribute order (brown is dark yellow with its
// green halved, as the monitor's circuit makes it).
constexpr uint32_t CgaColours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The page's fixed part. A cell is 10 px wide and 19 px high whatever the font: the letter
// spacing makes up the font's own width to 10 px, and a glyph's box is clipped to its cell, so
// that the lines and blocks of adjacent cells meet. Blink is the character's colour taken away
// for half of 32 frames at 60 Hz, the cursor's bar for half of 16, as the CGA does it; printed,
// both stand still and the colours are printed as they are. A 40-column screen keeps its rows
// and is drawn twice as wide.
constexpr char PageStart[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<title>MORDAK screen</title>\n"
    "<style>\n"
    "body{margin:0;padding:8px;background:#000}\n"
    "pre{margin:0;font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",\"Noto Sans Mono\","
    "monospace;font-size:16.6px;line-height:19px;letter-spacing:calc(10px - 1ch);"
    "font-variant-ligatures:none;-webkit-print-color-adjust:exact;print-color-adjust:exact}\n"
    "pre.w40{transform:scaleX(2);transform-origin:0 0}\n"
    "pre span{display:inline-block;height:19px;vertical-align:top}\n"
    "pre i{display:inline-block;width:10px;height:19px;vertical-align:top;overflow:hidden;"
    "letter-spacing:0;font-style:normal;text-align:center}\n"
    ".u,.u i{text-decoration:underline;text-decoration-skip-ink:none}\n"
    ".c{box-shadow:inset 0 -3px var(--f);animation:c .267s step-end infinite}\n"
    ".k{animation:k .533s step-end infinite}\n"
    ".k.c{animation:k .533s step-end infinite,c .267s step-end infinite}\n"
    "@keyframes k{50%{color:transparent}}\n"
    "@keyframes c{50%{box-shadow:none}}\n"
    "@media print{.k,.c{animation:none}}\n";

constexpr char HexDigits[] = "0123456789abcdef";

// How a cell looks: colours as indexes into CgaColours, and the renditions.
struct Look {
    uint8_t Foreground = 7;
    uint8_t Background = 0;
    bool Blink = false;
    bool Underline = false;
    bool operator==(const Look&) const = default;
};

// Colour adapter: bits 0-3 the foreground with intensity, 4-6 the background, 7 blink (the
// BIOS's mode set leaves blink on). Monochrome adapter, as the monitor of a real run shows it:
// 00h invisible, 70h reverse, 01h underline, every other pair normal, with 08h intense and 80h
// blink on top; intensity lights the foreground, so a reversed cell stays black on light.
Look LookOf(uint8_t attribute, bool monochrome)
{
    Look look;
    look.Blink = (attribute & 0x80) != 0;
    if (!monochrome) {
        look.Foreground = attribute & 0x0F;
        look.Background = (attribute >> 4) & 0x07;
        return look;
    }
    const int foreground = attribute & 0x07;
    const int background = (attribute >> 4) & 0x07;
    if (foreground == 0 && (background == 0 || background == 7)) {
        look.Foreground = 0;
        look.Background = static_cast<uint8_t>(background);
        return look;
    }
    look.Foreground = (attribute & 0x08) ? 15 : 7;
    look.Background = 0;
    look.Underline = foreground == 1 && background == 0;
    return look;
}

std::string ColourCss(uint32_t rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(rgb));
    return text;
}

std::string ColourClasses()
{
    std::string css;
    for (int i = 0; i < 16; ++i) {
        const std::string colour = ColourCss(CgaColours[i]);
        css += std::string(".f") + HexDigits[i] + "{color:" + colour + ";--f:" + colour + "}\n";
    }
    for (int i = 0; i < 8; ++i) {
        css += ".b" + std::to_string(i) + "{background:" + ColourCss(CgaColours[i]) + "}\n";
    }
    return css;
}

std::string OpenRun(const Look& look, bool cursor)
{
    std::string tag = "<span class=\"f";
    tag += HexDigits[look.Foreground];
    tag += " b" + std::to_string(look.Background);
    if (look.Blink) tag += " k";
    if (look.Underline) tag += " u";
    if (cursor) tag += " c";
    return tag + "\">";
}

// The cell's character as its glyph, as text.
void AppendGlyph(std::string& out, uint8_t character)
{
    switch (Cp437Unicode[character]) {
        case '<': out += "&lt;"; return;
        case '>': out += "&gt;"; return;
        case '&': out += "&amp;"; return;
        case '"': out += "&quot;"; return;
        case '\'': out += "&#39;"; return;
        default: break;
    }
    if (Cp437Unicode[character] < 0x80) {
        AppendCp437Utf8(out, character);
        return;
    }
    out += "<i>";
    AppendCp437Utf8(out, character);
    out += "</i>";
}

}  // namespace

std::string ScreenPage(const ScreenImage& screen)
{
    const bool monochrome = screen.Mode == VideoModeMonochrome;
    const int columns = screen.Columns > 0 ? screen.Columns : 1;
    const int rows = static_cast<int>(screen.Cells.size() / (2 * static_cast<size_t>(columns)));
    std::string page = PageStart + ColourClasses() + "</style>\n</head>\n<body>\n";
    page += columns == 40 ? "<pre class=\"w40\">" : "<pre>";
    for (int row = 0; row < rows; ++row) {
        bool open = false;
        Look current;
        for (int column = 0; column < columns; ++column) {
            const size_t at = (static_cast<size_t>(row) * columns + column) * 2;
            const Look look = LookOf(screen.Cells[at + 1], monochrome);
            const bool cursor = row == screen.CursorRow && column == screen.CursorColumn;
            // The cursor's cell is a run of its own, and so is the cell after it.
            const bool afterCursor = row == screen.CursorRow && column == screen.CursorColumn + 1;
            if (!open || cursor || afterCursor || !(look == current)) {
                if (open) page += "</span>";
                page += OpenRun(look, cursor);
                open = true;
                current = look;
            }
            AppendGlyph(page, screen.Cells[at]);
        }
        if (open) page += "</span>";
        page += "\n";
    }
    return page + "</pre>\n</body>\n</html>\n";
}
