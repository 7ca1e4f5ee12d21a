#include "PluginAudioProcessor.h"

#include <algorithm>
#include <cmath>

#include "SaturatingCast.h"
#include "SyncWord.h"

namespace
{
    /** Ten blocks in a row of one new size make it the host's block size. */
    constexpr int blockSizeConfirmations = 10;

    /** A play start this close to a bar line (in quarter notes) counts as starting on it. */
    constexpr double barLineTolerancePpq = 0.015625;

    /** LUNA starts its transport before its audio is in time: hold the stream this long. */
    constexpr double lunaStartDelaySeconds = 0.15;

    constexpr std::uint32_t requestIdMask = 0x7FFFFFFF;

    bool isBlockSizeHandshakeHost (HostType type) noexcept
    {
        return type == HostType::AvidProTools || isCubaseFamily (type);
    }

    /** The block is this session's: it exists, shows the session and a running stream. */
    bool isOurs (const SharedSyncBlock* block, std::uint32_t sessionId) noexcept
    {
        return block != nullptr && block->getSessionId() == sessionId && block->isStreamRunning();
    }

    /** Ties to even (the default rounding mode); a delay beyond int's range waits as long as it can. */
    int roundHalfEven (double value) noexcept
    {
        return saturatingCast<int> (std::nearbyint (value));
    }
}

bool PluginAudioProcessor::isNewBlockSizeKept (int sampleCount) noexcept
{
    // Only a size the host keeps is its block size. Hosts also hand out sizes of their own from
    // one block to the next (a block split at a loop end or an automation point, an engine that
    // draws a size for every block): taking each would move the reported latency, which the host
    // answers by redoing its delay compensation, and the driver's fill target, whose every change
    // restarts the driver's tracking.
    if (sampleCount <= 0 || sampleCount == hostBlockSize)
    {
        blockSizeChangeCount = 0;
        candidateBlockSize = 0;
        return false;
    }

    if (candidateBlockSize != sampleCount)
    {
        candidateBlockSize = sampleCount;
        blockSizeChangeCount = 0;
    }

    // Pro Tools and the Cubase family take the size at its tenth block, other hosts at its eleventh.
    const auto blocksToKeep = blockSizeConfirmations + (isBlockSizeHandshakeHost (hostType) ? 0 : 1);

    if (++blockSizeChangeCount < blocksToKeep)
        return false;

    blockSizeChangeCount = 0;
    candidateBlockSize = 0;
    return true;
}

void PluginAudioProcessor::handleBlockSizeChange (int sampleCount, std::int64_t sessionWord)
{
    // FL Studio's block sizes vary by design: the prepared size stays.
    if (hostType != HostType::FruityLoops && isNewBlockSizeKept (sampleCount))
    {
        hostBlockSize = sampleCount;

        if (isBlockSizeHandshakeHost (hostType))
        {
            const auto shrunk = sampleCount < maxBlockSize;
            blockSizeShrunk = shrunk;
            blockSizeHandshakePending = true;

            // A smaller block leaves the latency to the host's next prepare call.
            if (! shrunk)
                updateLatency();
        }
        else
        {
            updateLatency();
        }
    }

    if (sessionWord != lastSessionSeen)
    {
        lastSessionSeen = sessionWord;
        blockSizeRequestId = 0;   // a new connection has no request outstanding
    }

    if (blockSizeShrunk.load() || blockSizeHandshakePending.load())
    {
        disarmCalibration (stopped);
        startGateState = StartGate::idle;
        startDelayRemaining = 0;
        holdStartForRealignment = false;
    }
}

void PluginAudioProcessor::publishTransportState (bool playing, const DeviceSessionUse& session)
{
    const auto cubase = isCubaseFamily (hostType);
    const auto everyBlock = cubase || hostType == HostType::Reaper;

    if (! everyBlock && playing == lastTransportRunning)
        return;

    const DeviceSlotPin pin (*deviceManager, session.slot);
    auto* block = pin.block();

    if (! isOurs (block, session.sessionId) || block->getStreamRunning() != 1)
        return;   // tried again with the next block

    if (everyBlock)
        block->setTransportRunning (playing ? 1 : 0);

    if (cubase)
        holdStartForRealignment = ! transportPlaying.load() && block->getSyncStatus() == SYNC_STATUS_EPISODE_STARTED;

    if (playing != lastTransportRunning)
    {
        block->setTransportEvent (playing ? TRANSPORT_EVENT_STARTED : TRANSPORT_EVENT_STOPPED);
        lastTransportRunning = playing;
    }
}

bool PluginAudioProcessor::isStartDelayOver (bool playing, const DeviceSessionUse& session, const BlockContext& block,
                                             int sampleCount)
{
    if (! playing)
    {
        startGateState = StartGate::idle;
        startDelayRemaining = 0;
        return false;
    }

    if (startGateState == StartGate::idle)
    {
        if (isDeviceResyncing (session.slot) || holdStartForRealignment)
        {
            startGateState = StartGate::holding;
            startDelayRemaining = 0;
            return false;
        }

        const auto fromBar = block.ppq - block.barStartPpq;
        const auto nearBarLine = std::min (std::abs (fromBar), std::abs (fromBar - block.beatsPerBar)) <= barLineTolerancePpq;
        const auto measuring = calibrationArm.load() != calibrationOff || wizardActive.load();
        const auto alignStart = measuring && (isBlockSizeHandshakeHost (hostType) || nearBarLine);

        if (! alignStart && ! hostIsLuna)
        {
            startGateState = StartGate::open;
            return true;
        }

        startDelayRemaining = hostIsLuna ? roundHalfEven (lunaStartDelaySeconds * sampleRate) : 0;

        // Half a quarter note, so that a measured start lies clear of the bar line.
        if (alignStart && block.bpm > 0.0)
            startDelayRemaining = std::max (startDelayRemaining, roundHalfEven (30.0 * sampleRate / block.bpm));

        startGateState = StartGate::holding;
    }

    if (startGateState == StartGate::holding)
    {
        if (holdStartForRealignment)
            return false;

        if (startDelayRemaining > 0)
        {
            startDelayRemaining -= sampleCount;
            return false;
        }

        if (isDeviceResyncing (session.slot))
            return false;

        startGateState = StartGate::open;
    }

    return true;
}

void PluginAudioProcessor::pushBlockToDevice (int slots, const DeviceSessionUse& session)
{
    const DeviceSlotPin pin (*deviceManager, session.slot);
    auto* block = pin.block();

    if (! isOurs (block, session.sessionId))
    {
        // Still our session but no stream: the driver ended it (the owner lets go of the session
        // before it stops one). The unit was cut off mid-pass: it hears the stop before the next
        // pass, and the message thread claims the slot again.
        if (block != nullptr && block->getSessionId() == session.sessionId)
        {
            passStopPending = passStopPending || transportPlaying.load();
            deviceManager->streamRecovery().reportStreamEnded (session.word);
        }

        dropSessionIfCurrent (session.word);
        return;
    }

    auto fill = hostBlockSize / rateMultiple;

    if (blockSizeHandshakePending.load())
    {
        if (blockSizeRequestId != 0 && static_cast<std::uint32_t> (blockSizeRequestId) == block->getBlockSizeRequestAck()
            && block->getSyncStatus() == SYNC_STATUS_TRACKING_RESET)
        {
            if (requestedTargetFill != fill)
                blockSizeRequestId = 0;   // the size moved again: ask anew
            else if (! block->isResyncing())
            {
                blockSizeHandshakePending = false;
                blockSizeRequestId = 0;
            }
        }

        if (blockSizeHandshakePending.load() && blockSizeRequestId == 0)
        {
            requestedTargetFill = fill;

            if (block->getTargetFill() != static_cast<std::uint32_t> (fill))
            {
                auto id = (block->getBlockSizeRequestId() + 1) & requestIdMask;
                id = id == 0 ? 1 : id;
                blockSizeRequestId = static_cast<std::int32_t> (id);
                block->setBlockSizeRequestEcho (0);
                block->setBlockSizeRequestId (id);
            }
            else if (! block->isResyncing())
            {
                blockSizeHandshakePending = false;
            }
        }
    }

    if (blockSizeRequestId != 0)
        fill = requestedTargetFill;

    block->setTargetFill (static_cast<std::uint32_t> (fill));

    // A pass cut short ends with a stop word at the device before the next one starts: keep a
    // slot for it.
    const auto free = static_cast<int> (block->getFreeSpace()) - (passStopPending ? 1 : 0);

    // A block larger than the device ring can ever hold goes out in parts as room allows; any
    // other block waits whole in the local ring and goes out ahead of the next one.
    const auto sendable = slots > static_cast<int> (SHARED_RING_MAX_USED) ? std::clamp (free, 0, slots)
                                                                         : (free >= slots ? slots : 0);

    // The stopped writer starts afresh at every block, so a stopped block that found no room is
    // lost: owe the device its stop word, and send tempo and meter again.
    if (sendable == 0 && slots > 0 && ! transportPlaying.load())
    {
        // The stop word comes first, or behind the rest of a group that the pass's end finished.
        for (int i = 0; i < std::min (slots, 3) && ! passStopPending; ++i)
            passStopPending = ringAt (syncRingReadIndex + i) == SyncWord::stop;
        lastSentTempo = 0.0;
        lastSentTimeSignature.numerator = 0;
    }

    if (sendable > 0)
    {
        if (passStopPending)
        {
            static constexpr std::uint16_t stopWord[1] = { SyncWord::stop };
            int position = 0;
            block->writeWords (stopWord, position, 0, 1);
            passStopPending = false;
        }

        if (hostCodePending && ! block->isResyncing())
            insertHostCodeWords (sendable);

        block->writeWords (syncRing.get(), syncRingReadIndex, SyncRing::mask, sendable);
    }

    if (sendable < slots && backlogWouldOverflow())
        restartPlayPass();
}

bool PluginAudioProcessor::backlogWouldOverflow() const noexcept
{
    // Everything from the read index up to the write index has not left yet; the writer's next
    // block must not wrap the local ring onto it.
    const auto unsent = SyncRing::wrap (syncRingWriteIndex - syncRingReadIndex);
    const auto nextBlock = maxBlockSize / rateMultiple + 1;
    return transportPlaying.load() && unsent + nextBlock > SyncRing::size;
}

void PluginAudioProcessor::restartPlayPass() noexcept
{
    // Rather than a mix of old and new words: drop what waits, end the pass at the device, and
    // let the next block start a new one.
    syncRingReadIndex = syncRingWriteIndex;
    passStopPending = true;
    transportPlaying = false;
}

void PluginAudioProcessor::insertHostCodeWords (int slots) noexcept
{
    int first = -1;

    for (int i = 0; i < slots; ++i)
    {
        auto& word = ringAt (syncRingReadIndex + i);

        if (word != SyncWord::empty)
            continue;

        if (first < 0)
        {
            first = i;
            continue;
        }

        ringAt (syncRingReadIndex + first) = static_cast<std::uint16_t> (SyncWord::hostCode | static_cast<std::uint16_t> (toDeviceHostCode()));
        word = SyncWord::hostCodeTrailer;
        hostCodePending = false;
        return;
    }
}

void PluginAudioProcessor::writeHostCodeToBlock (int slot, std::uint32_t sessionId)
{
    const DeviceSlotPin pin (*deviceManager, slot);

    if (auto* block = pin.block(); isOurs (block, sessionId) && block->getStreamRunning() == 1)
    {
        block->setHostCode (static_cast<std::uint32_t> (toDeviceHostCode()));
        block->setTransportEvent (TRANSPORT_EVENT_NONE);
    }
}
