#include "VirtualChain.h"

namespace chain
{
namespace
{
    /** Frames after the stop, for the packets in flight to arrive. */
    constexpr int stopFrames = 40;
}

VirtualChain::VirtualChain (double rate, int blockSize, units::UnitConfig unit)
    : sampleRate (rate), device (rate, std::move (unit)), plugin (std::make_unique<PluginAudioProcessor>()), buffer (3, 1)
{
    plugin->setPlayHead (&playHead);
    prepare (blockSize);
    plugIn();
}

VirtualChain::~VirtualChain()
{
    attached.reset();
    plugin.reset();
}

void VirtualChain::prepare (int blockSize)
{
    preparedSamples = blockSize;
    buffer.setSize (3, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);
}

void VirtualChain::processBlock (const juce::AudioPlayHead::PositionInfo& position, int samples, const InputWriter& input)
{
    jassert (samples <= preparedSamples);
    playHead.info = position;
    buffer.setSize (3, samples, false, false, true);
    buffer.clear();
    midi.clear();
    if (input)
        input (buffer, midi);
    plugin->processBlock (buffer, midi);
}

void VirtualChain::advanceFrame()
{
    device.advanceFrame();
    ++framesRun;
}

void VirtualChain::plugIn()
{
    device.plugIn();
    attached = std::make_unique<AttachedDeviceBlock> (*plugin, device.sharedBlock(), device.sessionId());
}

void VirtualChain::claimAgain()
{
    attached.reset();
    device.restartStream();
    attached = std::make_unique<AttachedDeviceBlock> (*plugin, device.sharedBlock(), device.sessionId());
}

void VirtualChain::unplug()
{
    // The device link closes the slot as soon as the removal is announced.
    attached.reset();
    device.unplug();
}

void VirtualChain::unloadPlugin()
{
    // The unload's disconnect ends the pass at the unit before it lets the stream go, waiting on
    // the driver to send the tail: the frames run on here while it waits on its own thread.
    waitClock.runWhileWaiting ([this] { plugin->forgetDevice(); }, [this] { advanceFrame(); });

    attached.reset();
    plugin.reset();

    // The device link's stop, which reaches the device host; here the stream's handle sends it.
    device.stopStream();
    for (int i = 0; i < stopFrames; ++i)
        advanceFrame();
}

} // namespace chain
