/*
 * Checks how a presentation latency reported by the host reaches the processor, and when the
 * processor offers the interface for it. The first test feeds values to the receiver and watches
 * the stored latency and the change flag. The second asks the processor and the receiver for
 * interfaces and follows the reference count. Both set the wrapper type by hand, because it
 * decides the answers.
 */
#include <gtest/gtest.h>

#include "engine/PluginAudioProcessor.h"
#include "engine/VST3PresentationLatencyReceiver.h"

using namespace Steinberg;

namespace
{
    // The pointer starts out as a non-null dummy, so a null result proves that the callee wrote
    // it.
    void* query (juce::VST3ClientExtensions& extensions, const TUID id, std::int32_t& result)
    {
        void* object = reinterpret_cast<void*> (1);
        result = extensions.queryIAudioProcessor (id, &object);
        return object;
    }
}

TEST (PresentationLatency, OnlyTheMainOutputOfAVst3HostCounts)
{
    PluginAudioProcessor processor;
    auto& monitor = *processor.presentationLatencyMonitor;
    auto& receiver = *monitor.receiver;

    monitor.wrapperType = juce::AudioProcessor::wrapperType_VST3;

    struct Case { Vst::BusDirection direction; int32 bus; uint32 samples; tresult result; std::int64_t stored; bool changed; };
    const Case cases[] = {
        { Vst::kOutput, 0, 512, kResultOk,        512, true },
        { Vst::kOutput, 0, 512, kResultOk,        512, false },   // the same value again
        { Vst::kInput,  0, 64,  kResultOk,        512, false },   // accepted and ignored
        { Vst::kOutput, 1, 64,  kResultOk,        512, false },
        { 2,            0, 64,  kInvalidArgument, 512, false },
        { Vst::kOutput, -1, 64, kInvalidArgument, 512, false },
        { Vst::kOutput, 0, 0,   kResultOk,        0,   true },
    };

    // The rows share one monitor and depend on their order: 512 is stored by the first, must
    // survive the next five, and is replaced by 0 in the last.
    for (const auto& c : cases)
    {
        processor.presentationLatencyChanged = false;
        EXPECT_EQ (receiver.setAudioPresentationLatencySamples (c.direction, c.bus, c.samples), c.result);
        EXPECT_EQ (monitor.presentationLatencySamples.load(), c.stored);
        EXPECT_EQ (processor.presentationLatencyChanged.load(), c.changed);
    }

    // The last row left 0 stored, so 77 would show if it were taken. The call still reports
    // success.
    monitor.wrapperType = juce::AudioProcessor::wrapperType_AAX;
    EXPECT_EQ (receiver.setAudioPresentationLatencySamples (Vst::kOutput, 0, 77), kResultOk);
    EXPECT_EQ (monitor.presentationLatencySamples.load(), 0) << "an AAX host changes nothing";
}

TEST (PresentationLatency, TheProcessorOffersTheInterfaceOnlyInTheVst3Wrapper)
{
    PluginAudioProcessor processor;
    auto& receiver = *processor.presentationLatencyMonitor->receiver;
    std::int32_t result = 0;

    // Outside the VST3 wrapper the query yields null and -1, not kNoInterface.
    EXPECT_EQ (query (processor, Vst::IAudioPresentationLatency_iid, result), nullptr);
    EXPECT_EQ (result, -1);

    processor.presentationLatencyMonitor->wrapperType = juce::AudioProcessor::wrapperType_VST3;
    auto* object = query (processor, Vst::IAudioPresentationLatency_iid, result);
    EXPECT_EQ (result, kResultOk);
    EXPECT_EQ (object, static_cast<Vst::IAudioPresentationLatency*> (&receiver));

    EXPECT_EQ (query (processor, Vst::IAudioProcessor_iid, result), nullptr);
    EXPECT_EQ (result, kNoInterface);

    void* unknown = nullptr;
    EXPECT_EQ (receiver.queryInterface (FUnknown_iid, &unknown), kResultOk);
    EXPECT_EQ (unknown, object);
    // The pointer still holds the object from the successful query, so the null below shows that a
    // refused query clears it.
    EXPECT_EQ (receiver.queryInterface (Vst::IAudioProcessor_iid, &unknown), kNoInterface);
    EXPECT_EQ (unknown, nullptr);

    // Two references were handed out above; releases never take the count below one.
    EXPECT_EQ (receiver.release(), 2u);
    EXPECT_EQ (receiver.release(), 1u);
    EXPECT_EQ (receiver.release(), 1u);
    // The count ran from 3 to 2 to 1 and stayed there; a return of 2 here confirms that the extra
    // release was not recorded.
    EXPECT_EQ (receiver.addRef(), 2u);
}
