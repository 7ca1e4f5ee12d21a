#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "DeviceHostFixture.h"
#include "engine/PluginAudioProcessor.h"

/** The number after "key=" in what the device host's control command printed; -1 when there is none. */
double numberAfter (const std::string& text, const std::string& key);

/** A device host of its own with the test's units, and what a unit reports it follows. */
class DeviceLinkTest : public DeviceHostTest
{
protected:
    struct UnitState
    {
        bool running = false;
        long ticks = -1;
        int hostCode = -1;
        std::string summary;   // as the device host's control command printed it
    };

    UnitState watch (unsigned unit);
    void unplug (unsigned unit);

    /** Until the unit follows a pass with more than this many ticks, or the process feeding it
        has ended: a unit follows only once the driver has locked onto the writes, which takes a
        few seconds of real time. A failure says what the unit and the driver showed last. */
    ::testing::AssertionResult untilPlaying (unsigned unit, long ticks = 0, ChildProcess* player = nullptr);

    /** What a process has printed and not yet been read. */
    static std::string everythingPrinted (ChildProcess& process);

    /** A processor, as a host creates one: it runs its first rescan and asks for an update. */
    static std::unique_ptr<PluginAudioProcessor> makeProcessor (double sampleRate = 48000.0, int blockSize = 512);

    /** Runs what a host's message loop would: the update that follows a device-list change. */
    static void runPendingUpdate (PluginAudioProcessor& processor);
};

/** A second view of a unit's block, as any other client of the driver has it. */
struct BlockView
{
    BlockView()   { manager->rescan(); }
    SharedSyncBlock& operator[] (int slot) const   { return *manager->getSharedBlock (slot); }
    std::unique_ptr<DeviceManager> manager = DeviceManager::create();
};

/** A play head that reports what the test set. */
struct SetPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

/** Blocks of a playing transport at 120 bpm, one per call, on the calling thread as the audio
    thread would run them. */
class PlayingBlocks
{
public:
    explicit PlayingBlocks (PluginAudioProcessor& processor);
    ~PlayingBlocks();

    void run();

private:
    PluginAudioProcessor& processor;
    SetPlayHead playHead;
    juce::AudioBuffer<float> buffer { 3, 512 };
    juce::MidiBuffer midi;
    std::int64_t samples = 0;
};

/** A host's audio thread: blocks of a playing (or stopped) transport at the pace of real time. */
class RealtimeAudio
{
public:
    RealtimeAudio (PluginAudioProcessor& processor, double sampleRate, int blockSize);
    ~RealtimeAudio();

    void setPlaying (bool shouldPlay) noexcept   { playing = shouldPlay; }
    long blocks() const noexcept                { return blocksRun.load(); }

    /** Stops the thread after the block in flight. */
    void stop();

private:
    void run();

    PluginAudioProcessor& processor;
    const double sampleRate;
    const int blockSize;
    std::atomic<bool> playing { true };
    std::atomic<bool> shouldExit { false };
    std::atomic<long> blocksRun { 0 };
    std::thread thread;
};
