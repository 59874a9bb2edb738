// Cursor moves by counts too large for any screen: ignored in every direction, like every other
// move that would leave the screen, never turned into a move the other way.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/headless.h"
#include "tests/support/screen_picture.h"

namespace {

using namespace std::literals;

struct MoveCase {
    const char* Name;
    std::string_view Input;
    const char* Picture;
};

// From row 10, column 10 each move must leave the x where the cursor stood.
constexpr const char* Unmoved = R"(
    @rows 9-11 cols 9-11
    |   |
    | x |
    |   |
    @cursor 10,11 )";

const MoveCase Cases[] = {
    {"UpBy65535", "\x1b[10;10H\x1b[65535Ax"sv, Unmoved},
    {"DownBy65535", "\x1b[10;10H\x1b[65535Bx"sv, Unmoved},
    {"ForwardBy65535", "\x1b[10;10H\x1b[65535Cx"sv, Unmoved},
    {"BackBy65535", "\x1b[10;10H\x1b[65535Dx"sv, Unmoved},
    {"UpBy32768", "\x1b[10;10H\x1b[32768Ax"sv, Unmoved},
    {"BackBy40000", "\x1b[10;10H\x1b[40000Dx"sv, Unmoved},
};

void PrintTo(const MoveCase& c, std::ostream* os)
{
    *os << c.Name;
}

class HugeCursorMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(HugeCursorMove, IsIgnored)
{
    const MoveCase& c = GetParam();
    Headless m;
    m.HostSends(c.Input);
    m.RunUntilIdle();
    EXPECT_SCREEN(m, c.Picture) << "input: " << Visible(c.Input);
}

INSTANTIATE_TEST_SUITE_P(Cases, HugeCursorMove, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
