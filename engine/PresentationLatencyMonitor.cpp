#include "PresentationLatencyMonitor.h"

std::unique_ptr<PresentationLatencyMonitor> PresentationLatencyMonitor::create()
{
    auto monitor = std::make_unique<PresentationLatencyMonitor>();
    monitor->hostType = juce::PluginHostType().type;
    return monitor;
}

void PresentationLatencyMonitor::configure (juce::PluginHostType::HostType type,
                                            juce::AudioProcessor::WrapperType wrapper,
                                            std::function<void()> callback)
{
    hostType = type;
    wrapperType = wrapper;
    onLatencyChanged = std::move (callback);
    isConfigured = true;
}

void PresentationLatencyMonitor::destroy (std::unique_ptr<PresentationLatencyMonitor> monitor)
{
    if (monitor != nullptr)
        monitor->onLatencyChanged = nullptr;
}

void PresentationLatencyMonitor::onOutputLatency (std::uint32_t samples)
{
    if (wrapperType != juce::AudioProcessor::wrapperType_VST3)
        return;

    if (presentationLatencySamples.exchange (samples) != samples && onLatencyChanged)
        onLatencyChanged();
}
