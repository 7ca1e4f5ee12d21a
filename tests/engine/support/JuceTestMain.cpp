#include <gtest/gtest.h>

#include <cstdlib>

#include <juce_events/juce_events.h>

namespace
{
    /** Where the checked build keeps jassert, a failed one is written to the current logger: it
        fails the running test, whichever thread it fired on. One outside a test ends the program,
        so that its run fails all the same. */
    class FailedAssertionsFailTests final : public juce::Logger
    {
        void logMessage (const juce::String& message) override
        {
            if (! message.startsWith ("JUCE Assertion failure"))
            {
                juce::Logger::outputDebugString (message);
                return;
            }

            if (testing::UnitTest::GetInstance()->current_test_info() == nullptr)
            {
                juce::Logger::outputDebugString (message);
                std::abort();
            }

            ADD_FAILURE() << message;
        }
    };
}

// The processor is a framework object with a timer and asynchronous updates: it needs a message
// manager on the thread that creates it. The loop is never run, so nothing fires behind a test.
int main (int argc, char** argv)
{
    // Run by hand too, the tests never ask the internet for versions (ctest sets the same).
    ::setenv ("QTAVO_VERSION_SERVER", "off", 0);

    // Never deleted: an assertion may fire while the framework shuts down after main.
    juce::Logger::setCurrentLogger (new FailedAssertionsFailTests());

    const juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
