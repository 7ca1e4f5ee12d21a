#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Prints the latency a plug-in reports: after every prepare, and whenever the plug-in changes it.

    Changes reach the host asynchronously through its message thread, so they are printed only
    while the message loop is pumped.
*/
class LatencyReporter : private juce::AudioProcessorListener
{
public:
    explicit LatencyReporter (juce::AudioProcessor& processorToWatch);
    ~LatencyReporter() override;

    /** Changes arriving from now on are not printed until reportAfterPrepare(). */
    void holdChanges() noexcept   { holding = true; }
    void reportAfterPrepare();

private:
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    juce::AudioProcessor& processor;
    int lastReported = -1;
    bool holding = false;

    JUCE_DECLARE_NON_COPYABLE (LatencyReporter)
};
