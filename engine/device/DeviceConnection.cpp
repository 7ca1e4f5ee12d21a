#include "engine/PluginAudioProcessor.h"

#include <array>

#include "engine/SyncWord.h"
#include "engine/device/WaitClock.h"

namespace
{
    /** Stop words that end a running pass at the device before its stream is stopped. */
    constexpr int stopTailWords = 96;
    constexpr double stopTailDeadlineMs = 500.0;

    /** The session's stream runs and the driver has locked onto it. */
    bool isStreamLocked (DeviceManager& manager, const DeviceSessionInfo& session) noexcept
    {
        const DeviceSlotPin pin (manager, session.slot);
        const auto* block = pin.block();
        return block != nullptr && block->getSessionId() == session.sessionId && block->isStreamRunning() && ! block->isResyncing();
    }

    double maxTempoFor (DeviceModel model)
    {
        return (model == DeviceModel::metraxa || model == DeviceModel::ostroII) ? 400.0 : 250.0;
    }
}

PluginAudioProcessor::DeviceConnectResult PluginAudioProcessor::connectDevice (int slot)
{
    return claimDevice (slot, ClaimOrigin::user);
}

PluginAudioProcessor::DeviceConnectResult PluginAudioProcessor::reclaimDevice (int slot)
{
    return claimDevice (slot, ClaimOrigin::processor);
}

PluginAudioProcessor::DeviceConnectResult PluginAudioProcessor::connectDeviceLocked (int slot)
{
    const std::scoped_lock lock (deviceSelectionMutex);
    return connectDevice (slot);
}

PluginAudioProcessor::DeviceConnectResult PluginAudioProcessor::claimDevice (int slot, ClaimOrigin origin)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (deviceSelectionMutex.isHeldByCurrentThread());

    if (processingPaused.load())
        return DeviceConnectResult::failed;

    const auto byUser = origin == ClaimOrigin::user;

    // Also when not connected: a stream the driver ended under this instance is let go. The
    // processor's own claims of its unit keep an armed calibration.
    disconnectDevice (byUser);

    if (byUser)
        abandonStreamRecovery();   // the user's choice replaces it, even when the claim fails

    const auto present = deviceManager->getDeviceModels();

    if (! present.contains (slot))
        return DeviceConnectResult::noLongerAvailable;

    const auto model = present.modelOf (slot);
    waitForSessionUsers();

    std::uint32_t sessionId = 0;
    const auto started = deviceManager->startStream (slot, &sessionId, isBase44k.load());

    std::uint32_t firmwareWord = 0;
    {
        const DeviceSlotPin pin (*deviceManager, slot);

        if (const auto* block = pin.block())
            firmwareWord = block->getFirmwareVersion();
    }

    if (started != DeviceManager::StreamStartResult::started)
    {
        updateBottomBand (false, model, 0);

        if (firmwareWord != 0)
            requestFirmwareCheck (model, firmwareWord, true, false);

        return started == DeviceManager::StreamStartResult::busy ? DeviceConnectResult::inUse : DeviceConnectResult::failed;
    }

    savedDeviceId = deviceManager->getSlotId (slot);
    savedDeviceType = model;
    savedDeviceRestorePending = false;

    // A unit the user chose starts on Home without a wizard; the processor's own claim of the
    // same unit leaves the page and the wizard where the user had them.
    if (byUser)
    {
        showSettingsPage = false;
        wizardState = {};
        wizardActive = false;
    }

    connectedDeviceModel = model;
    minTempo = 30.0;
    maxTempo = maxTempoFor (model);

    updateBottomBand (true, model, firmwareWord);

    if (firmwareWord != 0)
        requestFirmwareCheck (model, firmwareWord, true, true);

    transportPlaying = false;
    lastTransportRunning = false;
    holdStartForRealignment = false;

    writeHostCodeToBlock (slot, sessionId);
    hostCodePending = true;

    connectionSerial = (connectionSerial + 1) & 0x7FFFFF;
    deviceSession.exchange (makeDeviceSessionWord (slot, sessionId, static_cast<std::uint32_t> (connectionSerial)));

    devicePoller.wake();
    autoConnectEnabled = true;
    return DeviceConnectResult::connected;
}

void PluginAudioProcessor::disconnectDevice (bool cancelCalibration)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (deviceSelectionMutex.isHeldByCurrentThread());

    const auto word = deviceSession.load();

    if (! DeviceSessionWord::isConnected (word))
    {
        waitForSessionUsers();

        // The audio thread let go of a session whose stream the driver had ended; this handle
        // still owns that stream, and the unit stays taken for everyone until it lets go.
        deviceManager->stopStream (DeviceSessionWord::slotOf (word), DeviceSessionWord::sessionIdOf (word));
        return;
    }

    if (cancelCalibration)
        disarmCalibration (stopped);

    // From here on no audio block uses the session: a pin taken after the clear lets go again.
    deviceSession.exchange (DeviceSessionWord::withoutConnected (word));
    devicePoller.wake();
    waitForSessionUsers();

    const auto slot = DeviceSessionWord::slotOf (word);
    const auto sessionId = DeviceSessionWord::sessionIdOf (word);
    const auto validSlot = slot < DeviceManager::numSlots;

    // Also after a stop: the pass's stop word may still wait in the ring, behind less than a
    // frame's words that the driver only sends once more follow. The tail pushes it out; a unit
    // that is already stopped ignores stop words.
    if (validSlot)
        sendStopTail (slot, sessionId);

    lastTransportRunning = false;
    holdStartForRealignment = false;

    if (validSlot)
        deviceManager->stopStream (slot, sessionId);

    updateBottomBand (false, connectedDeviceModel.load(), 0);
}

void PluginAudioProcessor::sendStopTail (int slot, std::uint32_t sessionId)
{
    const DeviceSlotPin pin (*deviceManager, slot);
    auto* block = pin.block();

    const auto ours = [&]
    {
        return deviceManager->getSharedBlock (slot) == block && block->getSessionId() == sessionId
            && block->isStreamRunning();
    };

    if (block == nullptr || ! ours())
        return;

    // The unit must see the pass end before the stream stops, or it keeps running at the last
    // tempo. One publication, so that the driver never sees half the tail.
    auto& clock = WaitClock::current();
    const auto deadline = clock.nowMs() + stopTailDeadlineMs;
    std::array<std::uint16_t, 128> stopWords;   // a source ring for the block's copy, larger than the tail
    stopWords.fill (SyncWord::stop);
    bool written = false;

    while (ours())
    {
        if (! written && block->getFreeSpace() >= stopTailWords)
        {
            int position = 0;
            block->writeWords (stopWords.data(), position, static_cast<int> (stopWords.size()) - 1, stopTailWords);
            written = true;
        }

        if (written && block->getUsedSpace() < stopTailWords)
        {
            clock.sleepMs (40);
            return;
        }

        clock.sleepMs (1);

        if (clock.nowMs() > deadline)
            return;
    }
}

void PluginAudioProcessor::forgetDevice()
{
    const std::scoped_lock lock (deviceSelectionMutex);
    savedDeviceId = {};
    savedDeviceType = DeviceModel::none;
    savedDeviceRestorePending = false;
    slotToResume = -1;
    autoConnectEnabled = false;
    disconnectDevice (true);
    abandonStreamRecovery();
}

std::optional<PluginAudioProcessor::DeviceConnectResult> PluginAudioProcessor::reconnectIfSettling()
{
    const std::scoped_lock lock (deviceSelectionMutex);
    const auto session = getSessionInfo();

    if (session.connected && (blockSizeHandshakePending.load() || isDeviceResyncing (session.slot)))
        return connectDevice (session.slot);

    // The unit whose stream ended is claimed now rather than after the back-off.
    if (auto& recovery = deviceManager->streamRecovery(); ! session.connected && recovery.phase() == StreamRecovery::Phase::claimDue)
        return connectDevice (recovery.slot());

    return std::nullopt;
}

void PluginAudioProcessor::recoverEndedStream (std::int64_t nowMs)
{
    const std::scoped_lock lock (deviceSelectionMutex);
    auto& recovery = deviceManager->streamRecovery();

    // Read before the report is taken: the audio thread reports an ending before it drops the
    // session, so a session seen gone here has had its ending reported already.
    const auto session = getSessionInfo();
    recovery.takeEndedSession (deviceSession.load(), nowMs);

    switch (recovery.phase())
    {
        case StreamRecovery::Phase::idle:
            return;

        case StreamRecovery::Phase::awaitingLock:
            if (! session.connected && ! processingPaused.load())
                abandonStreamRecovery();   // lost some other way (unplugged): the hot-plug path's to mend
            else if (! session.connected || session.slot != recovery.slot())
                recovery.cancel();   // the pause watchdog claims it when blocks return, or another connection was made
            else if (isStreamLocked (*deviceManager, session))
                recovery.streamHeld();
            return;

        case StreamRecovery::Phase::claimDue:
            claimEndedStream (recovery, nowMs);
            return;
    }
}

void PluginAudioProcessor::claimEndedStream (StreamRecovery& recovery, std::int64_t nowMs)
{
    if (const auto session = getSessionInfo(); session.connected && session.word != recovery.lostSession())
    {
        recovery.cancel();   // another connection was made meanwhile
        return;
    }

    // A paused instance claims nothing; its resumption finds the claim due.
    if (processingPaused.load())
        return;

    if (recovery.isClaimDue (nowMs))
    {
        switch (reclaimDevice (recovery.slot()))
        {
            case DeviceConnectResult::connected:
                recovery.claimStarted();
                return;

            case DeviceConnectResult::noLongerAvailable:
                abandonStreamRecovery();   // unplugged: its return is the hot-plug path's
                return;

            case DeviceConnectResult::inUse:
            case DeviceConnectResult::failed:
                recovery.claimFailed (nowMs);
                break;
        }
    }

    publishBottomBand (makeStreamRecoveryText ((std::int32_t) connectedDeviceModel.load(), recovery.secondsUntilClaim (nowMs)),
                       BottomBandDisplayModel::information);
}

void PluginAudioProcessor::abandonStreamRecovery()
{
    auto& recovery = deviceManager->streamRecovery();

    if (! recovery.isUnderway())
        return;

    recovery.abandon();

    // Kept armed for the claim again, a calibration cannot finish without it.
    disarmCalibration (stopped);

    // Its line counts down to a claim that will not come.
    if (! getSessionInfo().connected)
        updateBottomBand (false, connectedDeviceModel.load(), 0);
}

//==================================================================================================
bool PluginAudioProcessor::isDeviceResyncing (int slot) const noexcept
{
    if (static_cast<unsigned> (slot) >= DeviceManager::numSlots)
        return true;

    const DeviceSlotPin pin (*deviceManager, slot);
    const auto* block = pin.block();
    return block == nullptr || block->isResyncing();
}

bool PluginAudioProcessor::isStreamSettling() const noexcept
{
    if (isClaimingUnitAgain())
        return true;

    const auto session = getSessionInfo();
    return session.connected && (blockSizeHandshakePending.load() || isDeviceResyncing (session.slot));
}

bool PluginAudioProcessor::isClaimingUnitAgain() const noexcept
{
    return deviceManager->streamRecovery().isUnderway();
}

bool PluginAudioProcessor::isUnitLetGoByProcessor() const noexcept
{
    return deviceReleasedWhilePaused.load() || isClaimingUnitAgain();
}

bool PluginAudioProcessor::readFirmwareVersion (int slot, std::uint16_t& major, std::uint16_t& minor) const noexcept
{
    if (static_cast<unsigned> (slot) >= DeviceManager::numSlots)
        return false;

    const DeviceSlotPin pin (*deviceManager, slot);
    const auto* block = pin.block();

    if (block == nullptr)
        return false;

    const auto word = block->getFirmwareVersion();
    major = static_cast<std::uint16_t> (word & 0xFFFF);
    minor = static_cast<std::uint16_t> (word >> 16);
    return word != 0;
}

juce::String PluginAudioProcessor::getConnectedDeviceLabel() const
{
    const auto session = getSessionInfo();
    return session.connected ? deviceManager->getDeviceLabel (session.slot, session.sessionId) : juce::String();
}

//==================================================================================================
void PluginAudioProcessor::autoConnect()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto present = deviceManager->getDeviceModels();
    const std::scoped_lock lock (deviceSelectionMutex);

    if (! autoConnectEnabled)
        return;

    if (processingPaused.load())
    {
        devicesChanged = true;
        return;
    }

    // The unit whose stream the driver ended is the recovery's to claim again, or to give up.
    if (! getSessionInfo().connected && isClaimingUnitAgain() && ! savedDeviceRestorePending)
        return;

    if (const auto session = getSessionInfo(); session.connected)
    {
        if (! (savedDeviceRestorePending && savedDeviceId.isNotEmpty()
               && ! deviceManager->slotIdMatches (session.slot, savedDeviceId)))
        {
            savedDeviceRestorePending = false;
            savedDeviceId = deviceManager->getSlotId (session.slot);
            savedDeviceType = present.modelOf (session.slot);
            return;
        }

        disconnectDevice (true);
    }

    savedDeviceRestorePending = false;

    if (savedDeviceId.isNotEmpty())
    {
        for (int slot = 0; slot < DeviceManager::numSlots; ++slot)
        {
            if (present.contains (slot) && deviceManager->slotIdMatches (slot, savedDeviceId))
            {
                connectDevice (slot);
                return;
            }
        }

        // A saved Metraxa or Ostro II is awaited by its id; a Kavel may come back on another port.
        if (savedDeviceType != DeviceModel::kavel)
            return;
    }

    for (int slot = 0; slot < DeviceManager::numSlots; ++slot)
    {
        if (! present.contains (slot))
            continue;

        if (savedDeviceId.isNotEmpty() && present.modelOf (slot) != DeviceModel::kavel)
            continue;

        if (connectDevice (slot) == DeviceConnectResult::connected)
            return;
    }
}
