#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/PluginAudioProcessor.h"

/** A SharedSyncBlock in this process, shown to a processor's device manager as slot 0's mapped
    block, with the test playing the driver: the stream runs under a session, and drain() takes
    what the processor published, as the driver's frames would.

    The processor is marked connected to it, as a successful claim leaves it (but without the
    claim's host-code words).
*/
class AttachedDeviceBlock
{
public:
    static constexpr int slot = 0;
    static constexpr std::uint32_t sessionId = 1;

    explicit AttachedDeviceBlock (PluginAudioProcessor& processor);

    /** Shows a block someone else plays the driver for (the real driver's mapped view) under the
        session its stream runs with, and leaves the processor as a claim does, host-code words
        included. */
    AttachedDeviceBlock (PluginAudioProcessor& processor, SharedSyncBlock& driverBlock, std::uint32_t driverSessionId);
    ~AttachedDeviceBlock();

    AttachedDeviceBlock (const AttachedDeviceBlock&) = delete;
    AttachedDeviceBlock& operator= (const AttachedDeviceBlock&) = delete;

    /** Appends the words published since the last call and frees their slots. */
    void drain (std::vector<std::uint16_t>& words);

    /** Frees the slots of every word published so far, without looking at them. */
    void discard() noexcept;

    SharedSyncBlock& block() noexcept   { return *shared; }

    /** Starts another session on the block, as the driver's next stream would: published
        atomically, since the processor's device poller reads the word on its own thread. */
    void startSession (std::uint32_t id) noexcept   { std::atomic_ref<std::uint32_t> (shared->sessionId).store (id); }

private:
    PluginAudioProcessor& processor;
    std::unique_ptr<SharedSyncBlock> owned;
    SharedSyncBlock* shared;
};
