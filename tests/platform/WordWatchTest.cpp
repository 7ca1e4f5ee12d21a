// A test can run its own code right before and right after a driver's interlocked writes to a word.

#include "WordWatch.h"

#include <wdm.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

TEST (WordWatchTest, ReactsAroundWritesOfTheWatchedWordOnly)
{
    volatile LONG word = 5;
    volatile LONG other = 0;
    std::vector<std::string> seen;
    {
        kmdf::WordWatch watch (&word, [&] { seen.push_back ("writing " + std::to_string (word)); },
                               [&] { seen.push_back ("changed " + std::to_string (word)); });

        InterlockedCompareExchange (&word, 0, 0);   // only reads
        InterlockedCompareExchange (&word, 7, 5);
        InterlockedCompareExchange (&word, 9, 5);   // fails
        InterlockedExchange (&word, 7);             // leaves it as it was
        InterlockedExchange (&other, 1);
    }
    InterlockedExchange (&word, 8);                 // after the watch

    EXPECT_EQ (seen, (std::vector<std::string> { "writing 5", "changed 7", "writing 7", "writing 7" }));
}

TEST (WordWatchTest, AWriteBeforeTheExchangeMakesItFail)
{
    volatile LONG word = 5;
    kmdf::WordWatch watch (&word, [&word] { word = 6; }, nullptr);

    EXPECT_EQ (InterlockedCompareExchange (&word, 7, 5), 6);
    EXPECT_EQ (word, 6);
}

} // namespace
