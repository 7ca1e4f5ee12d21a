#include <gtest/gtest.h>

#include <cstdlib>

#include <juce_events/juce_events.h>

// The processor is a framework object with a timer and asynchronous updates: it needs a message
// manager on the thread that creates it. The loop is never run, so nothing fires behind a test.
int main (int argc, char** argv)
{
    // Run by hand too, the tests never ask the internet for versions (ctest sets the same).
    ::setenv ("QTAVO_VERSION_SERVER", "off", 0);

    const juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
