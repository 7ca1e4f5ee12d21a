/*
 * Listens to the processor, which must outlive the reporter, and compares each announced latency
 * with the last one printed, so that repeats stay silent.
 */
#include "LatencyReporter.h"

#include <iostream>

LatencyReporter::LatencyReporter (juce::AudioProcessor& processorToWatch)
    : processor (processorToWatch)
{
    processor.addListener (this);
}

LatencyReporter::~LatencyReporter()
{
    processor.removeListener (this);
}

void LatencyReporter::reportAfterPrepare()
{
    holding = false;
    lastReported = processor.getLatencySamples();
    std::cout << "latency: " << lastReported << " samples (after prepare)" << std::endl;
}

void LatencyReporter::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    const auto latency = processor.getLatencySamples();

    // A change dropped while holding leaves lastReported as it was; reportAfterPrepare() then
    // reads the current value itself.
    if (holding || ! details.latencyChanged || latency == lastReported)
        return;

    std::cout << "latency: " << latency << " samples (changed from " << lastReported << ")" << std::endl;
    lastReported = latency;
}
