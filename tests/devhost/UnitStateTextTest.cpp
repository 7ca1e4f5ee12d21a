#include "UnitStateText.h"

#include <gtest/gtest.h>

#include <regex>

// qtavo-devctl shows a unit's position in its live line and in the summary scripts read: both
// count bars and beats from 1 as a musician does, whatever the unit counts from on the wire.
TEST (UnitStateText, TheSummaryAndTheLiveLineShowThePositionAlikeFromBar1Beat1)
{
    struct Case { std::uint32_t bar, beat, tick; std::string shown; };
    const Case cases[] = {
        { 0, 0, 0, "1.1.000" },              // the first tick of the song
        { 1, 2, 761, "2.3.761" },
        { 262143, 6, 5, "262144.7.005" },    // the last bar the unit counts, in 7/8
    };

    for (const auto& c : cases)
    {
        devlink::UnitFollowed state;
        state.numerator = 7;
        state.denominator = 8;
        state.bar = c.bar;
        state.beat = c.beat;
        state.tick = c.tick;

        const auto summary = UnitStateText::summary (state);
        const auto live = UnitStateText::live (state);
        std::smatch inSummary, inLive;
        ASSERT_TRUE (std::regex_search (summary, inSummary, std::regex (" position=([0-9.]+) "))) << summary;
        ASSERT_TRUE (std::regex_search (live, inLive, std::regex ("  ([0-9]+\\.[0-9]+\\.[0-9]+)  "))) << live;
        EXPECT_EQ (inSummary[1], c.shown) << summary;
        EXPECT_EQ (inLive[1], c.shown) << live;
    }
}

// A user looking at a unit that counted malformed words sees each of the latest with its slot and
// the words that came around it.
TEST (UnitStateText, EachMalformedWordIsShownWithItsSlotAndTheWordsAroundIt)
{
    devlink::UnitFollowed state;
    EXPECT_EQ (UnitStateText::malformed (state), "");

    state.malformed.push_back ({ 1000, 0xB000, 997, { 0xA123, 0x0000, 0x0000, 0xB000, 0xC000, 0xA000, 0x0000 } });
    state.malformed.push_back ({ 5, 0x7400, 0, { 0x5011, 0xB000, 0xC000, 0xD000, 0x0000, 0x7400 } });

    EXPECT_EQ (UnitStateText::malformed (state),
               "malformed word 0xB000 at slot 1000: 0xA123 0x0000 0x0000 [0xB000] 0xC000 0xA000 0x0000\n"
               "malformed word 0x7400 at slot 5: 0x5011 0xB000 0xC000 0xD000 0x0000 [0x7400]\n");
}
