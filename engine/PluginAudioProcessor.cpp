/*
 * Builds and tears down the plug-in instance and runs its housekeeping on the message thread.
 * Notifications only set a flag and trigger an async update; handleAsyncUpdate then recomputes the
 * latency, rescans the devices and reconnects as the flags demand. Independently, a timer follows
 * latency changes of other instances, releases the device when audio blocks stop and takes it back
 * when they return. Device selection in both paths runs under deviceSelectionMutex.
 */
#include "PluginAudioProcessor.h"

#include "MonotonicClock.h"
#include "VST3PresentationLatencyReceiver.h"
#include "editor/PluginAudioProcessorEditor.h"

namespace
{
    // Together with the limit below, this means a stop is noticed roughly 251 to 751 ms after the
    // last block.
    constexpr int timerIntervalMs = 500;

    /** No block for this long (or a bypassed block) pauses the instance and frees its device. */
    constexpr std::int64_t pauseAfterMs = 251;
}

juce::AudioProcessor::BusesProperties PluginAudioProcessor::makeBuses()
{
    // The calibration input is disabled by default, so a host sees plain stereo in and out until
    // it enables that bus.
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withInput ("Calibration", juce::AudioChannelSet::mono(), false);
}

// hostType first holds the raw detected type and is replaced in the body. lastProcessBlockMs
// starts at the current time, so the pause watchdog counts from construction and does not find the
// instance overdue at once.
PluginAudioProcessor::PluginAudioProcessor()
    : juce::AudioProcessor (makeBuses()),
      presentationLatencyMonitor (PresentationLatencyMonitor::create()),
      deviceManager (DeviceManager::create()),
      hostType (juce::PluginHostType().type),
      hostIsCubase (false),
      hostIsLuna (isLunaHost (juce::PluginHostType::getHostPath())),
      lastProcessBlockMs (monotonicMs()),
      devicePoller (*deviceManager, deviceSession, [this] (std::int64_t half, std::uint16_t value) { publishDeviceLatency (half, value); }),
      pdcCoordinator (GlobalPDCLatencyCoordinator::getInstance())
{
    updateBottomBand (false, DeviceModel::none, 0);

    const auto identity = identifyHost (hostType, juce::PluginHostType::getHostPath());
    hostType = identity.hostType;
    hostIsCubase = identity.hostIsCubase;

    // Must follow the identification above, because the monitor is given the corrected host type.
    presentationLatencyMonitor->configure (hostType, wrapperType, [this] { notifyPresentationLatencyChanged(); });

    updateChecker.start();
    devicePoller.start();

    requestSoftwareCheck();

    // With all slots taken this yields -1; holdsSlot then fails and updateLatency reports this
    // instance's latency without the session's maximum.
    if (isLatencyGuardHost (hostType))
        pdcSlot = pdcCoordinator->registerInstance (this);

    deviceManager->setOnDevicesChanged ([this] { notifyDevicesChanged(); });
    deviceManager->rescan();

    // Set by hand so that the first async update reaches autoConnect even if the scan announced no
    // change.
    devicesChanged = true;
    triggerAsyncUpdate();

    startTimer (timerIntervalMs);
}

PluginAudioProcessor::~PluginAudioProcessor()
{
    // A version request may be waiting on the server for seconds: cancelled first, the update-check
    // thread ends while the rest is taken down, and the join below waits on no network.
    updateChecker.cancel();

    stopTimer();
    devicePoller.stop();

    // Comes after stopTimer, since the timer callback can trigger another update.
    cancelPendingUpdate();

    forgetDevice();

    updateChecker.stop();

    // Leaving moves the generation, so the remaining instances drop this one's latency from their
    // maximum on their next timer tick.
    if (pdcSlot >= 0 && pdcSlot < GlobalPDCLatencyCoordinator::numSlots)
        pdcCoordinator->unregisterInstance (this, pdcSlot);

    pdcSlot = -1;

    {
        const std::lock_guard lock (displayTextLock);
        latestFirmwareText = {};
        bottomBand.reset();
    }
    pdcCoordinator.reset();
    savedDeviceId = {};
    syncRing.reset();
    // The poller was given a reference to the device manager, so it has to be stopped before the
    // manager goes.
    DeviceManager::destroy (std::move (deviceManager));
    PresentationLatencyMonitor::destroy (std::move (presentationLatencyMonitor));
}

//==================================================================================================
const juce::String PluginAudioProcessor::getName() const   { return "Q-TAVO"; }
void PluginAudioProcessor::releaseResources()              {}
double PluginAudioProcessor::getTailLengthSeconds() const  { return 0.0; }
bool PluginAudioProcessor::acceptsMidi() const             { return true; }
bool PluginAudioProcessor::producesMidi() const            { return false; }
bool PluginAudioProcessor::isMidiEffect() const            { return false; }
bool PluginAudioProcessor::hasEditor() const               { return true; }
int PluginAudioProcessor::getNumPrograms()                 { return 1; }
int PluginAudioProcessor::getCurrentProgram()              { return 0; }
void PluginAudioProcessor::setCurrentProgram (int)         {}
const juce::String PluginAudioProcessor::getProgramName (int) { return getName(); }
void PluginAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* PluginAudioProcessor::createEditor()
{
    return new PluginAudioProcessorEditor (*this);
}

bool PluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Only the main output decides; input layouts are not examined. A layout without outputs
    // becomes a disabled set, which is neither mono nor stereo and is refused.
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.outputBuses.getReference (0);
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

//==================================================================================================
DeviceHostCode PluginAudioProcessor::toDeviceHostCode() const
{
    // Uses the LUNA flag worked out in the constructor, so no path is searched here.
    return deviceHostCodeOf (hostType, hostIsLuna);
}

void PluginAudioProcessor::notifyDevicesChanged()
{
    // The flag goes up before the trigger, so the update that follows finds it. Several
    // notifications before that update merge into one.
    devicesChanged.exchange (true);
    triggerAsyncUpdate();
}

void PluginAudioProcessor::notifyPresentationLatencyChanged()
{
    presentationLatencyChanged.exchange (true);
    triggerAsyncUpdate();
}

std::int32_t PluginAudioProcessor::queryIAudioProcessor (const Steinberg::TUID interfaceId, void** object)
{
    // Without a receiver from the monitor, the query falls through to JUCE's default answer.
    if (auto* receiver = presentationLatencyMonitor->getVST3ClientExtensions())
        return receiver->queryIAudioProcessor (interfaceId, object);

    return juce::VST3ClientExtensions::queryIAudioProcessor (interfaceId, object);
}

void PluginAudioProcessor::handleAsyncUpdate()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto deviceLatencyMoved = deviceLatencyChanged.exchange (false);
    // Both flags are fetched into locals first: calling exchange inside the || below would skip
    // the second when the first is set, leaving it raised. Clearing before the work lets a change
    // that arrives meanwhile raise its flag again.
    const auto presentationLatencyMoved = presentationLatencyChanged.exchange (false);

    if (deviceLatencyMoved || presentationLatencyMoved)
        updateLatencyLocked();

    if (! devicesChanged.load() && ! rateFamilyChanged.load())
        return;

    deviceManager->rescan();
    devicePoller.wake();

    const auto deviceListChanged = devicesChanged.exchange (false);
    const auto present = deviceManager->getDeviceModels();

    {
        const std::scoped_lock lock (deviceSelectionMutex);
        const auto rateFamilyMoved = rateFamilyChanged.exchange (false);
        auto word = deviceSession.load();

        if (DeviceSessionWord::isConnected (word))
        {
            const auto slot = DeviceSessionWord::slotOf (word);

            if (! present.contains (slot))
            {
                disarmCalibration (stopped);

                // Clears the connected state only if the word is still the one read above; a
                // session changed by another thread in between is left as it is.
                deviceSession.compare_exchange_strong (word, DeviceSessionWord::withoutConnected (word));
                updateBottomBand (false, DeviceModel::none, 0);
            }
            else if (rateFamilyMoved
                     && (! savedDeviceRestorePending || savedDeviceId.isEmpty()
                         || deviceManager->getSlotId (slot) == savedDeviceId))
            {
                // Reopens the same slot for the new rate family. While a saved device still waits
                // to be restored, this happens only if the slot holds that very device. The flag
                // is raised around the call because reclaimDevice otherwise runs with it set, on
                // resuming from a pause.
                deviceReleasedWhilePaused = true;
                reclaimDevice (slot);   // lets the old stream go first
                deviceReleasedWhilePaused = false;
            }
        }
    }

    // A change of rate family alone stops short of this. By now a vanished device has been marked
    // disconnected and the mutex released.
    if (deviceListChanged)
        autoConnect();
}

void PluginAudioProcessor::timerCallback()
{
    // Another instance that registers, leaves or publishes a new value moves the generation, and
    // this instance adopts the new maximum within about one tick. The exchange settles because
    // republishing equal values moves nothing.
    if (isLatencyGuardHost (hostType) && pdcGenerationSeen.load() != pdcCoordinator->getGeneration())
        updateLatencyLocked();

    const auto now = monotonicMs();
    runPauseWatchdog (now);
    recoverEndedStream (now);
}

void PluginAudioProcessor::runPauseWatchdog (std::int64_t nowMs)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const std::scoped_lock lock (deviceSelectionMutex);
    // With the last block at 10000 ms, a tick at 10250 still counts as running and one at 10251 as
    // stopped.
    const auto blocksArrive = nowMs - lastProcessBlockMs.load() < pauseAfterMs;

    if (blocksArrive && processingPaused.load())
    {
        processingPaused = false;
        // Leaves -1 behind, so a remembered slot is resumed once only.
        const auto slot = std::exchange (slotToResume, -1);

        // The unit let go at the pause is taken back as it was, unless the device list changed
        // under its slot; the update then follows whatever else changed (autoConnect).
        if (slot >= 0 && (! devicesChanged.load() || deviceManager->slotIdMatches (slot, savedDeviceId)))
            reclaimDevice (slot);

        if (devicesChanged.load())
            triggerAsyncUpdate();

        // Lowered only now, so that reclaimDevice above still sees that the device was released by
        // a pause.
        deviceReleasedWhilePaused = false;
    }
    else if (! blocksArrive && ! processingPaused.load())
    {
        // The slot has to be noted before disconnectDevice ends the session. With nothing
        // connected, -1 makes the later resume take nothing back.
        const auto session = getSessionInfo();
        slotToResume = session.connected ? session.slot : -1;
        processingPaused = true;
        deviceReleasedWhilePaused = true;
        disconnectDevice (false);
    }
}

//==================================================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's plug-in wrapper calls this for each new instance and owns the result.
    return new PluginAudioProcessor();
}
