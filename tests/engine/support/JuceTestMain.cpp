#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// The processor is a framework object with a timer and asynchronous updates: it needs a message
// manager on the thread that creates it. The loop is never run, so nothing fires behind a test.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
