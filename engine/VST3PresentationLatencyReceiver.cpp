/*
 * Offers the host a presentation-latency interface and forwards what it reports for the first
 * output bus to a callback. The host obtains the interface through the audio-processor query, and
 * each successful query adds a reference that release() takes back. The callback runs inside the
 * host's own call, before that call returns.
 */
#include "VST3PresentationLatencyReceiver.h"

using namespace Steinberg;

std::int32_t VST3PresentationLatencyReceiver::queryIEditController (const TUID, void** object)
{
    *object = nullptr;
    return -1;
}

std::int32_t VST3PresentationLatencyReceiver::queryIAudioProcessor (const TUID interfaceId, void** object)
{
    if (FUnknownPrivate::iidEqual (interfaceId, Vst::IAudioPresentationLatency_iid))
    {
        addRef();
        *object = static_cast<Vst::IAudioPresentationLatency*> (this);
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API VST3PresentationLatencyReceiver::queryInterface (const TUID interfaceId, void** object)
{
    if (FUnknownPrivate::iidEqual (interfaceId, FUnknown_iid)
        || FUnknownPrivate::iidEqual (interfaceId, Vst::IAudioPresentationLatency_iid))
    {
        addRef();
        *object = static_cast<Vst::IAudioPresentationLatency*> (this);
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API VST3PresentationLatencyReceiver::addRef()
{
    return ++references;
}

uint32 PLUGIN_API VST3PresentationLatencyReceiver::release()
{
    // The count stops at 1, the reference the object starts with, so surplus releases cannot wrap
    // it below zero. A failed exchange reloads count, so the limit is tested again on the fresh
    // value.
    auto count = references.load();

    while (count > 1 && ! references.compare_exchange_weak (count, count - 1))
    {
    }

    return count > 1 ? count - 1 : 1;
}

tresult PLUGIN_API VST3PresentationLatencyReceiver::setAudioPresentationLatencySamples (Vst::BusDirection direction,
                                                                                        int32 busIndex,
                                                                                        uint32 latencyInSamples)
{
    if (direction > Vst::kOutput || busIndex < 0)
        return kInvalidArgument;

    // Other buses, and a report that finds no callback set, are still acknowledged with kResultOk
    // but go nowhere.
    if (direction == Vst::kOutput && busIndex == 0 && onOutputLatency)
        onOutputLatency (latencyInSamples);

    return kResultOk;
}
