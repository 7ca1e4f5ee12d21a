#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include <juce_audio_processors/juce_audio_processors.h>

// The SDK's interfaces are COM-style: released through their reference counts, never deleted
// through a base pointer, so they have no virtual destructors.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow")
#include <pluginterfaces/vst/ivstaudioprocessor.h>

/** The VST3 interface through which a host reports its output presentation latency.

    It lives and dies with its monitor: the reference count only answers the host's bookkeeping
    and never frees the object.
*/
class VST3PresentationLatencyReceiver final : public juce::VST3ClientExtensions,
                                              public Steinberg::Vst::IAudioPresentationLatency
{
public:
    VST3PresentationLatencyReceiver() = default;
    virtual ~VST3PresentationLatencyReceiver() = default;

    std::int32_t queryIEditController (const Steinberg::TUID interfaceId, void** object) override;
    std::int32_t queryIAudioProcessor (const Steinberg::TUID interfaceId, void** object) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API setAudioPresentationLatencySamples (Steinberg::Vst::BusDirection direction,
                                                                      Steinberg::int32 busIndex,
                                                                      Steinberg::uint32 latencyInSamples) override;

    std::function<void (std::uint32_t)> onOutputLatency;

private:
    std::atomic<Steinberg::uint32> references { 1 };
};

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
