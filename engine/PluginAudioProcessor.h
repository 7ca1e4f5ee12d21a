#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>

#include "GlobalPDCLatencyCoordinator.h"
#include "HolderTrackingMutex.h"
#include "HostIdentification.h"
#include "PresentationLatencyMonitor.h"
#include "ProcessorState.h"
#include "SongPosition.h"
#include "SyncRing.h"
#include "TransportSnapshot.h"
#include "UpdateChecker.h"
#include "device/DeviceManager.h"
#include "device/DevicePoller.h"
#include "device/DeviceSession.h"

/** The plug-in's audio processor and the root of the sync engine.

    On every audio block it turns the host's play head into the SyncWord stream, delays it in its
    own ring by the latency it reports, and hands it to the connected device. It owns the device
    manager, the ring and its two background threads, holds the process-wide latency coordinator,
    and runs the message-thread side of the engine: a 500 ms timer (pause watchdog, latency
    re-check) and an asynchronous update through which every other thread requests work.

    Members other threads read are atomics; everything else belongs to the thread named beside it.
*/
class PluginAudioProcessor : public juce::AudioProcessor,
                             public juce::VST3ClientExtensions,
                             public juce::AsyncUpdater,
                             public juce::Timer
{
public:
    PluginAudioProcessor();
    ~PluginAudioProcessor() override;

    //==============================================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void handleAsyncUpdate() override;
    void timerCallback() override;

    /** In the VST3 wrapper, the host's presentation-latency reports reach the monitor's receiver. */
    std::int32_t queryIAudioProcessor (const Steinberg::TUID interfaceId, void** object) override;

    //==============================================================================================
    /** The status line under the editor, published whole. */
    struct BottomBandDisplayModel
    {
        enum Kind : std::int32_t { information = 0, newPluginVersion = 1, newFirmware = 2, newKavelFirmware = 3 };

        juce::String text;
        std::int32_t kind = information;
    };

    /** The calibration wizard's place, kept so that a rebuilt editor reopens it there. */
    struct WizardState
    {
        bool active = false;
        std::int32_t step = 0;
        std::int32_t source = 0;
        double previousAdjustmentMs = 0.0;
    };

    enum class DeviceConnectResult : std::int32_t { connected = 0, noLongerAvailable = 1, inUse = 2, failed = 3 };

    //==============================================================================================
    // Host identification
    DeviceHostCode toDeviceHostCode() const;

    // Requests from other threads: set a flag, then trigger the asynchronous update.
    void notifyDevicesChanged();
    void notifyPresentationLatencyChanged();

    /** The pause watchdog of the timer, at a monotonic time in milliseconds. */
    void runPauseWatchdog (std::int64_t nowMs);

    // Latency
    void updateLatency();
    void updateLatencyLocked();

    /** The Latency Adjustment's range, in seconds either way. */
    static constexpr double maxLatencyAdjustmentSeconds = ProcessorState::maxLatencyAdjustmentSeconds;

    /** A Plugin Latency Guard as it is stored: 0 to 250 ms in steps of 50, halves rounded up. */
    static constexpr std::int32_t roundLatencyGuardMs (std::int32_t ms) noexcept { return ::roundLatencyGuardMs (ms); }

    // Calibration (editor side)
    void armCalibration();
    void cancelCalibration();
    bool isCalibrationArmed() const noexcept;
    std::int32_t takeCalibrationStatus() noexcept;

    // Calibration (audio thread)
    void disarmCalibration (std::int32_t status) noexcept;
    void reportCalibrationOutcome (std::int32_t status) noexcept;
    int findCalibrationOnset (const juce::AudioBuffer<float>& audio, const juce::MidiBuffer& midi) const noexcept;
    void applyCalibrationOnset (int onset, double ppq, double bpm);

    // Device connection and session (message thread; the first three with deviceSelectionMutex held)
    /** The user's connect (a tile, "restart calibration", the saved device at load): the unit
        replaces the current connection and any recovery, whatever the result; once it is claimed
        the window starts on Home without a wizard. */
    DeviceConnectResult connectDevice (int slot);
    /** The processor's own claim again of the unit it let go (blocks came back, the rate family
        changed, the driver ended its stream): the page, the wizard and an armed calibration stay. */
    DeviceConnectResult reclaimDevice (int slot);
    void disconnectDevice (bool cancelCalibration);
    /** The user's connect from the window: every tile's claim comes here. */
    DeviceConnectResult connectDeviceLocked (int slot);
    void forgetDevice();
    /** Claims the connected slot again while its stream is still settling; the claim's result, or
        nothing when no claim was due. */
    std::optional<DeviceConnectResult> reconnectIfSettling();
    void autoConnect();
    /** Claims the slot again whose stream the driver ended under this instance, at a monotonic
        time in milliseconds: at once, then backing off while the claims fail. */
    void recoverEndedStream (std::int64_t nowMs);
    juce::String getConnectedDeviceLabel() const;

    // Any thread, lock-free (slot pins only)
    bool isDeviceResyncing (int slot) const noexcept;
    bool isStreamSettling() const noexcept;
    /** The driver ended this instance's stream and the processor claims the unit again: the unit
        stays the chosen one meanwhile. */
    bool isClaimingUnitAgain() const noexcept;
    /** The processor itself let its unit go and claims it again: a block without the unit keeps
        the calibration armed. */
    bool isUnitLetGoByProcessor() const noexcept;
    bool readFirmwareVersion (int slot, std::uint16_t& major, std::uint16_t& minor) const noexcept;
    std::uint16_t getDeviceLatency() const noexcept;

    // The audio thread's pin of the session
    DeviceSessionInfo pinSession() noexcept;
    void unpinSession() noexcept;
    DeviceSessionInfo getSessionInfo() const noexcept;
    bool dropSessionIfCurrent (std::int64_t word) noexcept;
    void waitForSessionUsers() const noexcept;

    /** The host code and a cleared transport event, written once into a freshly claimed block. */
    void writeHostCodeToBlock (int slot, std::uint32_t sessionId);

    /** The device poller's publication of a latency read for a session (the word's high half). */
    void publishDeviceLatency (std::int64_t sessionHalf, std::uint16_t value);

    // Status line
    void updateBottomBand (bool connected, DeviceModel model, std::uint32_t firmwareWord);
    void publishBottomBand (const juce::String& text, std::int32_t kind);
    bool getBottomBand (juce::String& text, std::int32_t& kind) const;
    std::shared_ptr<const BottomBandDisplayModel> getBottomBand() const;

    // Version and firmware check
    void requestSoftwareCheck();
    void requestFirmwareCheck (std::int32_t model, std::uint32_t firmwareWord, bool enabled, bool showNow);
    void requestFirmwareCheck (DeviceModel model, std::uint32_t firmwareWord, bool enabled, bool showNow)
    {
        requestFirmwareCheck ((std::int32_t) model, firmwareWord, enabled, showNow);
    }
    void requestFirmwarePrefetch();
    bool getCachedFirmwareText (std::int32_t model, juce::String& text) const;
    juce::String fetchLatestFirmwareText (std::int32_t model);
    void runVersionCheck (bool isSoftware, std::int32_t model, std::uint32_t firmwareWord, bool showNow);

    //==============================================================================================
    // Owned objects and the host
    std::unique_ptr<PresentationLatencyMonitor> presentationLatencyMonitor;
    std::unique_ptr<DeviceManager> deviceManager;
    HostType hostType;
    bool hostIsCubase;
    bool hostIsLuna;

    // Stream writer (audio thread, prepare call)
    std::unique_ptr<std::uint16_t[]> syncRing;
    int syncRingReadIndex = 0;
    int syncRingWriteIndex = 0;
    double sampleRate = 48000.0;
    int maxBlockSize = 256;
    int hostBlockSize = 256;
    int rateMultiple = 1;
    std::atomic<bool> forceAutoplay { true };
    std::atomic<std::int32_t> latencyGuardMs { 0 };
    std::atomic<bool> showSettingsPage { false };
    WizardState wizardState;
    std::atomic<bool> wizardActive { false };
    int baseRateCarry = 0;
    double lastSentTempo = 0.0;
    struct TimeSignature { int numerator = 4; int denominator = 4; } lastSentTimeSignature;
    std::atomic<int> displayTempo { 120 };
    SongPosition songPosition;
    std::int64_t expectedBlockStartSample = 0;
    std::int64_t smoothRefSample = 0;
    double smoothRefPpq = 0.0;
    std::atomic<std::int64_t> lastProcessBlockMs;
    std::atomic<bool> transportPlaying { false };
    bool lastTransportRunning = false;
    int ringWriteAhead = 0;
    double ringWriteAheadFraction = 0.0;
    double startFraction = 0.0;
    std::atomic<double> latencyAdjustment { 0.0 };
    double lastBarStartPpq = 0.0;
    int emptyRunCarry = 0;

    // Device session and requests between threads
    std::atomic<std::int64_t> deviceSession { 0 };
    std::atomic<std::int32_t> sessionUsers { 0 };
    std::atomic<bool> rateFamilyChanged { false };
    bool hostCodePending = false;
    std::atomic<bool> deviceReleasedWhilePaused { false };
    std::atomic<bool> devicesChanged { false };
    std::atomic<std::int64_t> deviceLatencyWord { 0 };
    std::atomic<bool> deviceLatencyChanged { false };
    DevicePoller devicePoller;
    std::atomic<bool> presentationLatencyChanged { false };
    std::atomic<bool> isBase44k { false };
    std::atomic<bool> processingPaused { false };
    HolderTrackingMutex deviceSelectionMutex;
    int slotToResume = -1;
    std::int32_t connectionSerial = 0;
    bool autoConnectEnabled = true;
    juce::String savedDeviceId;
    DeviceModel savedDeviceType = DeviceModel::none;
    bool savedDeviceRestorePending = false;

    // Latency coordinator
    std::shared_ptr<GlobalPDCLatencyCoordinator> pdcCoordinator;
    int pdcSlot = -1;
    std::atomic<std::int32_t> pdcGenerationSeen { 0 };
    std::atomic<DeviceModel> connectedDeviceModel { DeviceModel::metraxa };

    // Version check and status line. The two texts are swapped under a lock of their own, not held
    // in atomic shared_ptrs: GCC 12's atomic<shared_ptr> load releases its internal lock with
    // relaxed order, a data race with the next store. Only the message, update-check and editor
    // threads touch them.
    mutable std::mutex displayTextLock;
    std::shared_ptr<const BottomBandDisplayModel> bottomBand;
    std::array<std::shared_ptr<const juce::String>, 2> latestFirmwareText;
    UpdateChecker updateChecker { *this };
    std::atomic<bool> versionCheckDone { false };
    std::atomic<bool> updateAvailable { false };

    // Device hand-off and start gate (audio thread)
    int blockSizeChangeCount = 0;
    int candidateBlockSize = 0;
    std::atomic<bool> blockSizeShrunk { false };
    std::atomic<bool> blockSizeHandshakePending { false };
    std::int32_t blockSizeRequestId = 0;
    int requestedTargetFill = 0;
    std::int64_t lastSessionSeen = 0;
    /** The transport-start gate: idle until a play attempt, holding while the start waits for the
        device (a resync, a re-alignment or a start delay), open once the stream may start. */
    enum class StartGate : std::int32_t { idle = 0, holding = 1, open = 2 };
    StartGate startGateState = StartGate::idle;
    int startDelayRemaining = 0;
    bool holdStartForRealignment = false;
    bool passStopPending = false;   // a pass cut short (full backlog, or a stop that found no room) still owes the device its stop word

    // Calibration
    enum CalibrationArm : std::int32_t { calibrationOff = 0, calibrationArmed = 1, calibrationListening = 2 };
    enum CalibrationStatus : std::int32_t
    {
        nothingNew = 0, stopped = 1, listening = 2, nothingArrived = 3, resultStored = 4, offsetOutOfRange = 5
    };

    std::atomic<std::int32_t> calibrationArm { 0 };
    std::atomic<std::int32_t> calibrationStatus { 0 };
    bool calibrationOutcomeReported = false;
    double calibrationExpectedPpq = 0.0;
    double calibrationDeadlinePpq = 0.0;

    // Tempo range the stream accepts (set by a connect before it publishes the session)
    std::atomic<double> minTempo { 30.0 };
    std::atomic<double> maxTempo { 400.0 };

private:
    static BusesProperties makeBuses();

    /** One block as the writers see it, after the play head's fallbacks. */
    struct BlockContext
    {
        int slots = 0;
        double bpm = 0.0;
        double ppq = 0.0;
        double barStartPpq = 0.0;
        std::int64_t timeInSamples = 0;
        int numerator = 4;
        int denominator = 4;
        int beatsPerBar = 4;
        bool tempoInRange = false;
        bool positionContinuous = false;
        bool nearExpected = false;
    };

    void produceOutput (juce::AudioBuffer<float>& buffer) const;
    bool canCarryTicks (double bpm) const noexcept;
    int aheadLimit (const BlockContext& block) const noexcept;
    void markBlockAsBypassed() noexcept;

    void writePlayingBlock (BlockContext& block);
    void writeStoppedBlock (int slots);
    /** The words at index that finish a group whose first words lie before it (0 to 2). */
    int restOfGroupAt (int index) noexcept;
    void writeTempoWords (const BlockContext& block);
    void writeTimeSignatureWord (const BlockContext& block);
    bool placeFiller (int& last, int& run, int limit);

    void runCalibration (std::int32_t arm, const BlockContext& block, bool playing, const juce::AudioBuffer<float>& audio,
                         const juce::MidiBuffer& midi);

    // Device hand-off and start gate (audio thread)
    void handleBlockSizeChange (int sampleCount, std::int64_t sessionWord);
    bool isNewBlockSizeKept (int sampleCount) noexcept;
    void publishTransportState (bool playing, const DeviceSessionUse& session);
    bool isStartDelayOver (bool playing, const DeviceSessionUse& session, const BlockContext& block, int sampleCount);
    void pushBlockToDevice (int slots, const DeviceSessionUse& session);
    bool backlogWouldOverflow() const noexcept;
    void restartPlayPass() noexcept;
    void insertHostCodeWords (int slots) noexcept;

    enum class ClaimOrigin { user, processor };
    DeviceConnectResult claimDevice (int slot, ClaimOrigin origin);
    void sendStopTail (int slot, std::uint32_t sessionId);
    void claimEndedStream (StreamRecovery& recovery, std::int64_t nowMs);
    /** Ends a recovery that will claim nothing more, with the calibration it kept armed and a
        status line that still counts down. */
    void abandonStreamRecovery();

    std::uint16_t& ringAt (int index) noexcept { return syncRing[(size_t) SyncRing::wrap (index)]; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessor)
};
