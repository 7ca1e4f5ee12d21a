#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "QTavoProtocol.h"
#include "StreamSink.h"
#include "UnitConfig.h"

namespace chain
{

/** The kernel's side of the chain: the real driver on the kernel stand-in, bound to one unit on
    a virtual bus, and the handle the device link would hold. Kept apart from the processor's
    side, whose user-mode declarations cannot share a source file with the kernel's. */
class DeviceSide
{
public:
    /** The bus's number of the chain's first frame. */
    static constexpr std::uint32_t firstFrame = 1000;

    DeviceSide (double sampleRate, units::UnitConfig unit);
    ~DeviceSide();

    DeviceSide (const DeviceSide&) = delete;
    DeviceSide& operator= (const DeviceSide&) = delete;

    /** One 1-ms frame: the driver's completions that fall due run before this returns. */
    void advanceFrame();

    /** Binds the unit, opens it, maps the block and starts the stream, as a claim does. */
    void plugIn();
    /** The unit is pulled out and the handle closed, as the device link does on the removal. */
    void unplug();
    /** The owner's stop, as the device link sends it. */
    void stopStream();
    /** The owner lets go of its stream and starts it again, as a claim of the same unit does. */
    void restartStream();
    /** The unit's stream endpoint halts (its transfers fail), or works again. */
    void haltStreamEndpoint (bool halted);

    bool plugged() const noexcept                 { return block != nullptr; }
    SharedSyncBlock& sharedBlock() const noexcept { return *block; }
    std::uint32_t sessionId() const noexcept      { return session; }

    struct Tracking
    {
        bool resyncing = true;   // searching after a reset (the plug-in holds starts meanwhile)
        bool searching = false;  // a search after an irregular frame, on top of the drift tracker
        bool realigning = false; // the ring ran dry under a playing host: the silence sent is being made up
        std::uint32_t packetFrame = 0;   // the bus frame of the packet just filled
    };
    /** What the driver's tracking did in the frame just sent. */
    Tracking tracking() const;

    /** What each unit plugged in heard, the last one last: a unit plugged back in is a new
        one, as after a power-up. */
    std::vector<const units::StreamSink*> sinks() const;

private:
    struct Kernel;
    void startStream();
    void release();

    std::unique_ptr<Kernel> kernel;
    SharedSyncBlock* block = nullptr;
    std::uint32_t session = 0;
};

} // namespace chain
