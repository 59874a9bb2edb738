// Fused passes against step by step on streams drawn from a grammar of everything the terminal
// obeys: every ESC and CSI form, parameters at their edges, controls inside sequences, the cursor
// hidden and shown at the margins, regions, origin mode, insert mode, character sets, width
// changes and resets. Both ways run in this process (headless/both_ways.h), so a few thousand
// streams take seconds; a stream that differs is cut down, a token at a time, to one that still
// differs and then a byte at a time, and the failure shows it with the owner call and the field
// that differ.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/both_ways.h"
#include "tests/support/host_grammar.h"
#include "tests/support/screen_picture.h"

namespace {

using streams::Grammar;
using streams::Joined;

// Leaves out one token after another while the stream still differs.
std::vector<std::string> Shortest(std::vector<std::string> tokens)
{
    for (bool cut = true; cut;) {
        cut = false;
        for (size_t i = 0; i < tokens.size(); ++i) {
            std::vector<std::string> fewer = tokens;
            fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
            if (!BothWaysDifference({}, Joined(fewer)).empty()) {
                tokens = std::move(fewer);
                cut = true;
                --i;
            }
        }
    }
    return tokens;
}

// Then leaves out one byte after another while it still differs.
std::string ShortestBytes(std::string bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::string fewer = bytes;
        fewer.erase(i, 1);
        if (!BothWaysDifference({}, fewer).empty()) {
            bytes = std::move(fewer);
            --i;
        }
    }
    return bytes;
}

TEST(FusionGrammar, EveryStreamLeavesTheOwnerWhatStepByStepPassesLeave)
{
    constexpr int Streams = 2000;
    for (int seed = 0; seed < Streams; ++seed) {
        Grammar grammar(static_cast<uint32_t>(seed));
        const std::vector<std::string> tokens = grammar.Stream(4 + seed % 40);
        if (BothWaysDifference({}, Joined(tokens)).empty()) continue;
        const std::string shortest = ShortestBytes(Joined(Shortest(tokens)));
        FAIL() << "stream " << seed << " differs; cut down to " << Visible(shortest) << "\n"
               << BothWaysDifference({}, shortest);
    }
}

}  // namespace
