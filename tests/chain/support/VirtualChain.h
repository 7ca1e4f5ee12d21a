#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "AttachedDeviceBlock.h"
#include "DeviceSide.h"
#include "FrameWaitClock.h"
#include "engine/PluginAudioProcessor.h"

namespace chain
{

/** The whole chain in one process on one virtual clock: the real processor, connected to the
    block the real driver maps, the driver on the kernel stand-in, the simulated bus and one unit.
    Nothing moves unless the caller runs a block or advances a frame, so a run is the same every
    time (the driver's completions run on one bus thread while the caller waits for them, and the
    processor's waits on the driver last frames of this clock, not of the wall clock). */
class VirtualChain
{
public:
    VirtualChain (double sampleRate, int blockSize, units::UnitConfig unit);
    ~VirtualChain();

    VirtualChain (const VirtualChain&) = delete;
    VirtualChain& operator= (const VirtualChain&) = delete;

    /** The host changes its block size: a new prepare call, as hosts make it. */
    void prepare (int blockSize);

    /** What the host feeds the plug-in's inputs in a block: channels 0 and 1 are the main input,
        channel 2 the calibration side-chain; the buffers arrive cleared. */
    using InputWriter = std::function<void (juce::AudioBuffer<float>&, juce::MidiBuffer&)>;

    /** One audio block with the play head as given, and silence in or what the writer puts there; at
        most the prepared size, and smaller as the host chooses. */
    void processBlock (const juce::AudioPlayHead::PositionInfo& position, int samples, const InputWriter& input = {});

    /** One 1-ms USB frame of virtual time. */
    void advanceFrame();
    /** Frames since the chain was built. */
    std::uint64_t frame() const noexcept     { return framesRun; }

    /** The unit's stream endpoint halts, or works again. */
    void haltStreamEndpoint (bool halted)   { device.haltStreamEndpoint (halted); }
    /** The device link's claim of the same unit again: the old stream let go, a new one started. */
    void claimAgain();

    void unplug();
    /** Plugs the same unit back in and claims it again. */
    void plugIn();
    bool plugged() const noexcept            { return attached != nullptr; }

    /** The host unloads the plug-in: its disconnect runs while the frames go on. */
    void unloadPlugin();
    bool pluginLoaded() const noexcept       { return plugin != nullptr; }

    DeviceSide::Tracking tracking() const    { return device.tracking(); }
    PluginAudioProcessor& processor() noexcept       { return *plugin; }
    std::vector<const units::StreamSink*> sinks() const  { return device.sinks(); }

private:
    struct PlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    };

    double sampleRate;
    DeviceSide device;
    FrameWaitClock waitClock;   // lent to the processor's waits while it unloads
    std::unique_ptr<PluginAudioProcessor> plugin;
    PlayHead playHead;
    std::unique_ptr<AttachedDeviceBlock> attached;
    juce::AudioBuffer<float> buffer;
    int preparedSamples = 0;
    juce::MidiBuffer midi;
    std::uint64_t framesRun = 0;
};

} // namespace chain
