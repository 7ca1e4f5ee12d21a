#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

class VST3PresentationLatencyReceiver;

/** Takes the output presentation latency that a VST3 host reports and tells the processor when
    it changed. The value itself does not enter the latency computation; a change only makes the
    processor compute again. */
class PresentationLatencyMonitor
{
public:
    PresentationLatencyMonitor();
    ~PresentationLatencyMonitor();

    static std::unique_ptr<PresentationLatencyMonitor> create();

    void configure (juce::PluginHostType::HostType hostType,
                    juce::AudioProcessor::WrapperType wrapperType,
                    std::function<void()> onLatencyChanged);

    static void destroy (std::unique_ptr<PresentationLatencyMonitor> monitor);

    /** The host reported an output presentation latency (VST3 only). */
    void onOutputLatency (std::uint32_t samples);

    /** The receiver, where the wrapper is the VST3 one; nothing otherwise. */
    VST3PresentationLatencyReceiver* getVST3ClientExtensions() const noexcept;

    juce::PluginHostType::HostType hostType = juce::PluginHostType::UnknownHost;
    juce::AudioProcessor::WrapperType wrapperType = juce::AudioProcessor::wrapperType_Undefined;
    std::function<void()> onLatencyChanged;
    bool isConfigured = false;
    std::atomic<std::int64_t> presentationLatencySamples { -1 };
    const std::unique_ptr<VST3PresentationLatencyReceiver> receiver;
};
