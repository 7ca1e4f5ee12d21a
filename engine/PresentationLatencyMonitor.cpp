/*
 * Passes a latency reported through the owned receiver on to the callback given to configure, but
 * only under the VST3 wrapper and only when the value changed. Until configure runs the wrapper
 * type is undefined, so reports are dropped and no receiver is handed out.
 */
#include "PresentationLatencyMonitor.h"

#include "VST3PresentationLatencyReceiver.h"

PresentationLatencyMonitor::PresentationLatencyMonitor()
    : receiver (std::make_unique<VST3PresentationLatencyReceiver>())
{
    receiver->onOutputLatency = [this] (std::uint32_t samples) { onOutputLatency (samples); };
}

PresentationLatencyMonitor::~PresentationLatencyMonitor() = default;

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
    if (monitor == nullptr)
        return;

    // The receiver's callback captures a raw pointer to the monitor, so both callbacks are cut
    // before the by-value parameter goes out of scope and frees it.
    monitor->receiver->onOutputLatency = nullptr;
    monitor->onLatencyChanged = nullptr;
}

void PresentationLatencyMonitor::onOutputLatency (std::uint32_t samples)
{
    if (wrapperType != juce::AudioProcessor::wrapperType_VST3)
        return;

    // Storing and comparing are one atomic step. The initial -1 equals no unsigned report, so even
    // a first report of 0 notifies.
    if (presentationLatencySamples.exchange (samples) != samples && onLatencyChanged)
        onLatencyChanged();
}

VST3PresentationLatencyReceiver* PresentationLatencyMonitor::getVST3ClientExtensions() const noexcept
{
    return wrapperType == juce::AudioProcessor::wrapperType_VST3 ? receiver.get() : nullptr;
}
