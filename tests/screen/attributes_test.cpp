// The attribute bytes: SGR renditions on colour and monochrome adapters, screen reverse and the
// recolouring of the whole screen, checked cell by cell.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/screen/screen_fixture.h"

namespace {

// The rendition code of an SGR parameter: 0, 1, 4, 5, 7 and their removals 22, 24, 25, 27.
uint8_t RenditionOf(int parameter)
{
    switch (parameter % 20) {
        case 0: return RenditionNormal;
        case 1:
        case 2: return RenditionBold;
        case 4: return RenditionUnderline;
        case 5: return RenditionBlink;
        default: return RenditionReverse;
    }
}

// Applies the parameters of one SGR sequence as the interpreter hands them on: the first sets,
// the later ones add, 22/24/25/27 remove in any position.
void ApplySgr(const std::string& parameters)
{
    std::istringstream in(parameters);
    std::string item;
    bool first = true;
    while (std::getline(in, item, ';')) {
        const int p = std::stoi(item);
        if (p >= 20) {
            RemoveRendition(RenditionOf(p));
        } else if (first) {
            SetRendition(RenditionOf(p));
        } else {
            AddRendition(RenditionOf(p));
        }
        first = false;
    }
}

struct SgrCase {
    AdapterKind Adapter;
    uint8_t Normal;  // Screen.NormalAttribute, from the colours of a setup file
    const char* Sgr;
    uint8_t Expected;
};
void PrintTo(const SgrCase& c, std::ostream* os)
{
    *os << "SGR " << c.Sgr;
}

const SgrCase SgrCases[] = {
    {AdapterKind::Vga, 0x07, "0", 0x07},     {AdapterKind::Vga, 0x07, "1", 0x0F},
    {AdapterKind::Vga, 0x07, "4", 0x70},     {AdapterKind::Vga, 0x07, "5", 0x87},
    {AdapterKind::Vga, 0x07, "7", 0x70},     {AdapterKind::Vga, 0x07, "1;4", 0x78},
    {AdapterKind::Vga, 0x07, "1;5;7", 0xF8}, {AdapterKind::Vga, 0x07, "7;27", 0x07},
    {AdapterKind::Vga, 0x07, "1;22", 0x07},  {AdapterKind::Vga, 0x07, "1;0", 0x0F},
    {AdapterKind::Vga, 0x07, "4;27", 0x07},  {AdapterKind::Vga, 0x07, "7;24", 0x07},
    {AdapterKind::Vga, 0x07, "4;7", 0x70},   {AdapterKind::Vga, 0x1E, "1", 0x1E},
    {AdapterKind::Vga, 0x1E, "22", 0x16},    {AdapterKind::Vga, 0x1E, "7", 0x69},
    {AdapterKind::Vga, 0x9F, "1", 0x1F},     {AdapterKind::Vga, 0x9F, "5", 0x97},
    {AdapterKind::Vga, 0x9F, "0", 0x9F},     {AdapterKind::Mda, 0x07, "4", 0x01},
    {AdapterKind::Mda, 0x07, "1;4", 0x09},   {AdapterKind::Mda, 0x07, "4;1", 0x09},
    {AdapterKind::Mda, 0x07, "7", 0x70},     {AdapterKind::Mda, 0x07, "4;24", 0x07},
    {AdapterKind::Mda, 0x07, "4;7", 0x71},   {AdapterKind::Mda, 0x07, "1;4;22", 0x01},
};

class SgrRendition : public ::testing::TestWithParam<SgrCase> {};

TEST_P(SgrRendition, FromTheNormalAttribute)
{
    const SgrCase& c = GetParam();
    StartScreen({.Adapter = c.Adapter,
                 .Loaded = true,
                 .Foreground = static_cast<uint8_t>(c.Normal & 0x0F),
                 .Background = static_cast<uint8_t>(c.Normal >> 4)});
    ApplySgr(c.Sgr);
    EXPECT_EQ(Screen.CurrentAttribute, c.Expected)
        << (c.Adapter == AdapterKind::Mda ? "mono" : "colour") << " from " << std::hex
        << int{c.Normal} << " SGR " << c.Sgr;
}

INSTANTIATE_TEST_SUITE_P(Attributes, SgrRendition, ::testing::ValuesIn(SgrCases),
                         [](const ::testing::TestParamInfo<SgrCase>& info) {
                             const SgrCase& c = info.param;
                             char normal[3];
                             std::snprintf(normal, sizeof normal, "%02X", c.Normal);
                             return std::string(c.Adapter == AdapterKind::Mda ? "Mono" : "Colour") +
                                    normal + "Sgr" + CaseName(c.Sgr);
                         });

// Each step follows what it starts from as that changes in one run: the screen reversed and back,
// new colours, another adapter, the rendition in force (the reverse of SGR 7 kept by SGR 1).
TEST(Attributes, RenditionsFollowEveryChangeOfWhatTheyStartFrom)
{
    struct Step {
        void (*Change)();
        const char* Sgr;
        uint8_t Expected;
    };
    struct Run {
        const char* Name;
        ScreenStart Start;
        std::vector<Step> Steps;
    };
    const auto none = [] {};
    const Run runs[] = {
        {"colour",
         {},
         {
             {none, "1", 0x0F},
             {[] { SetScreenReverse(1); }, "1", 0x78},
             {none, "1;7", 0x0F},
             {none, "27", 0x78},
             {[] { SetScreenReverse(0); }, "7;1", 0x78},
             {none, "27;22", 0x07},
             {[] {
                  SetupRecord.ForegroundColor = 0x0E;
                  SetupRecord.BackgroundColor = 0x01;
                  RecolourScreen();
              },
              "7", 0x69},
             {none, "22", 0x61},
             {none, "0;5;4", 0xE9},
         }},
        {"mono",
         {.Adapter = AdapterKind::Mda},
         {
             {none, "4", 0x01},
             {none, "1", 0x0F},
             {[] { SetScreenReverse(1); }, "4", 0x71},
             {none, "7;24", 0x07},
             {[] {
                  SetScreenReverse(0);
                  SetupRecord.ForegroundColor = 0x0F;
                  RecolourScreen();
              },
              "4;5", 0x89},
             {none, "0", 0x0F},
             {none, "25;24", 0x0F},
         }},
    };
    for (const Run& run : runs) {
        StartScreen(run.Start);
        for (const Step& step : run.Steps) {
            step.Change();
            ApplySgr(step.Sgr);
            EXPECT_EQ(Screen.CurrentAttribute, step.Expected) << run.Name << ", SGR " << step.Sgr;
        }
    }
}

struct CellCase {
    uint8_t Before;
    uint8_t After;
};

// Writes each Before attribute into a cell of row 1, runs `change`, and compares each cell with
// its After attribute; the characters must stay.
void ExpectCellsChange(const std::vector<CellCase>& cells, void (*change)(), const char* what)
{
    for (size_t i = 0; i < cells.size(); ++i) {
        PutCellWith(cells[i].Before, static_cast<uint8_t>('a' + i), 1, static_cast<int>(i));
    }
    change();
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(ShownAttr(1, static_cast<int>(i)), cells[i].After)
            << what << ": cell " << std::hex << int{cells[i].Before};
        EXPECT_EQ(ShownChar(1, static_cast<int>(i)), 'a' + i);
    }
}

TEST(Attributes, ScreenReverseSwapsEveryCellAndBack)
{
    StartScreen();
    ExpectCellsChange(
        {{0x07, 0x70}, {0x0F, 0x78}, {0x87, 0xF0}, {0x70, 0x07}}, [] { SetScreenReverse(1); },
        "reverse on");
    EXPECT_EQ(ShownAttr(0, 0), 0x07) << "the status line is swapped too";
    EXPECT_EQ(ShownAttr(24, 79), 0x70) << "blank cells are swapped too";
    EXPECT_EQ(Screen.NormalAttribute, 0x70);
    EXPECT_EQ(Screen.CurrentAttribute, 0x70);
    EXPECT_EQ(Screen.BaseAttribute, 0x07);
    EXPECT_EQ(Screen.ReverseAttribute, 0x70);

    SetScreenReverse(1);  // already reversed: nothing changes
    EXPECT_EQ(ShownAttr(1, 0), 0x70);

    SetScreenReverse(0);
    const uint8_t restored[] = {0x07, 0x0F, 0x87, 0x70};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ShownAttr(1, i), restored[i]);
    EXPECT_EQ(ShownAttr(0, 0), 0x70);
    EXPECT_EQ(Screen.NormalAttribute, 0x07);
    EXPECT_EQ(SetupRecord.ScreenReverse, 0);
}

TEST(Attributes, ScreenReverseOnMonochromeKeepsUnderline)
{
    StartScreen({.Adapter = AdapterKind::Mda});
    ExpectCellsChange(
        {{0x01, 0x71}, {0x71, 0x01}, {0x07, 0x70}}, [] { SetScreenReverse(1); }, "mono reverse on");
}

TEST(Attributes, RecolourScreenMapsOldColoursToNewOnes)
{
    StartScreen();
    SetupRecord.ForegroundColor = 0x0E;
    SetupRecord.BackgroundColor = 0x01;
    ExpectCellsChange({{0x07, 0x1E}, {0x0F, 0x1E}, {0x87, 0x9E}, {0x70, 0x69}, {0x78, 0x69}},
                      RecolourScreen, "07h to 1Eh");
    EXPECT_EQ(ShownAttr(0, 0), 0x69) << "the status line takes the new reverse colours";
    EXPECT_EQ(Screen.BaseAttribute, 0x1E);
    EXPECT_EQ(Screen.ReverseAttribute, 0x69);
    EXPECT_EQ(Screen.NormalAttribute, 0x1E);
    EXPECT_EQ(Screen.CurrentAttribute, 0x1E);

    SetupRecord.ForegroundColor = 0x07;
    SetupRecord.BackgroundColor = 0x00;
    ExpectCellsChange({{0x1E, 0x0F}, {0x69, 0x78}}, RecolourScreen, "1Eh to 07h");
}

}  // namespace
