/*
 * The device tests use this code to read a unit's state from the key=value text of the control
 * command, to wait until a unit follows a transport, and to feed blocks to a processor. Blocks
 * come either one per call on the test's thread or from a thread paced by the clock. Both feeders
 * lend the processor a play head of their own and withdraw it before that play head is destroyed.
 */
#include "DeviceLinkFixture.h"

#include <chrono>

#include "ThreadPriority.h"

double numberAfter (const std::string& text, const std::string& key)
{
    // The space in front lets a key at the very start match, while the tail of a longer key does
    // not: in "maxticks=9 ticks=5" the key "ticks" gives 5.
    const auto spaced = " " + text;
    const auto at = spaced.find (" " + key + "=");
    return at == std::string::npos ? -1.0 : std::stod (spaced.substr (at + key.size() + 2));
}

DeviceLinkTest::UnitState DeviceLinkTest::watch (unsigned unit)
{
    const auto summary = devctl ({ "watch", std::to_string (unit), "--summary" });
    // A key that was not printed reads as -1, so the unit then counts as not running and both
    // numbers keep their "unknown" value.
    return { numberAfter (summary, "running") == 1, static_cast<long> (numberAfter (summary, "ticks")),
             static_cast<int> (numberAfter (summary, "host")), summary };
}

void DeviceLinkTest::unplug (unsigned unit)
{
    devctl ({ "unplug", std::to_string (unit) });
}

::testing::AssertionResult DeviceLinkTest::untilPlaying (unsigned unit, long ticks, ChildProcess* player)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    std::string seen, driver = "not streaming";

    // It captures by reference, so the message carries what the latest round of the loop saw, not
    // the starting values.
    const auto failure = [&] (const std::string& why) {
        auto result = ::testing::AssertionFailure() << why << "\nthe unit reported " << seen << "\nthe first unit's driver: " << driver;
        if (player != nullptr)
            result << "\nthe player printed:\n" << everythingPrinted (*player);
        return result;
    };

    while (std::chrono::steady_clock::now() < until)
    {
        const auto state = watch (unit);
        // Success is checked before the player's end, so a player that finishes just after the
        // unit got going does not fail the wait.
        if (state.running && state.ticks > ticks)
            return ::testing::AssertionSuccess();
        seen = state.summary;

        // As it was while the player still ran: the stream stops with it.
        if (const BlockView view; view[0].isStreamRunning())
            driver = "resyncing " + std::to_string (view[0].isResyncing()) + ", sync status " + std::to_string (view[0].getSyncStatus())
                     + ", " + std::to_string (view[0].getUsedSpace()) + " words waiting";

        if (player != nullptr)
            if (const auto status = player->wait (std::chrono::milliseconds (0)))
                return failure ("the player ended (status " + std::to_string (*status) + ") first");

        std::this_thread::sleep_for (std::chrono::milliseconds (250));
    }

    return failure ("the unit did not play within 120 s");
}

std::string DeviceLinkTest::everythingPrinted (ChildProcess& process)
{
    std::string text;
    // The first 100 ms without a line end the reading, so a process that is still running but
    // silent does not block it.
    while (const auto line = process.readLine (std::chrono::milliseconds (100)))
        text += *line + "\n";
    return text;
}

std::unique_ptr<PluginAudioProcessor> DeviceLinkTest::makeProcessor (double sampleRate, int blockSize)
{
    auto processor = std::make_unique<PluginAudioProcessor>();
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

void DeviceLinkTest::runPendingUpdate (PluginAudioProcessor& processor)
{
    // The pending update is cancelled first, so that a message loop does not run the same update a
    // second time.
    processor.cancelPendingUpdate();
    processor.handleAsyncUpdate();
}

//==================================================================================================
PlayingBlocks::PlayingBlocks (PluginAudioProcessor& p) : processor (p)
{
    processor.setPlayHead (&playHead);
    playHead.info.setBpm (120.0);
    playHead.info.setIsPlaying (true);
}

PlayingBlocks::~PlayingBlocks()
{
    processor.setPlayHead (nullptr);
}

void PlayingBlocks::run()
{
    // At 48 kHz and 120 bpm a quarter note lasts half a second, which is 24000 samples; a block of
    // 512 moves the position by about 0.021.
    playHead.info.setPpqPosition (static_cast<double> (samples) / 24000.0);
    playHead.info.setTimeInSamples (samples);
    processor.processBlock (buffer, midi);
    samples += buffer.getNumSamples();
}

//==================================================================================================
RealtimeAudio::RealtimeAudio (PluginAudioProcessor& p, double rate, int samples)
    : processor (p), sampleRate (rate), blockSize (samples)
{
    // The thread starts in the body, when all members are initialised, because run() reads them at
    // once.
    thread = std::thread ([this] { run(); });
}

RealtimeAudio::~RealtimeAudio()
{
    stop();
}

void RealtimeAudio::stop()
{
    shouldExit = true;

    // A test may call stop() before the destructor does; joining a thread twice would throw, hence
    // the check.
    if (thread.joinable())
        thread.join();
}

void RealtimeAudio::run()
{
    usb::raiseToRealTimePriority();   // as hosts run their audio threads
    SetPlayHead playHead;
    processor.setPlayHead (&playHead);
    juce::AudioBuffer<float> buffer (3, blockSize);
    juce::MidiBuffer midi;

    auto& info = playHead.info;
    info.setBpm (120.0);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });

    std::int64_t samples = 0;
    // For example, 512 samples at 48000 Hz make a block of about 10.7 ms.
    const auto blockTime = std::chrono::duration<double> (blockSize / sampleRate);
    auto due = std::chrono::steady_clock::now();

    while (! shouldExit.load())
    {
        const auto ppq = static_cast<double> (samples) / sampleRate * 2.0;
        info.setIsPlaying (playing.load());
        info.setPpqPosition (ppq);
        // A 4/4 bar is four quarters long, so a position of 9.5 lies in the bar that started at 8.
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        info.setTimeInSamples (samples);

        processor.processBlock (buffer, midi);
        ++blocksRun;

        // A stopped transport still gets its blocks, but its position stands still.
        if (playing.load())
            samples += blockSize;

        // Like an audio interface's clock: a late block is late, the next ones do not hurry.
        due = std::max (due + std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime),
                        std::chrono::steady_clock::now());
        std::this_thread::sleep_until (due);
    }

    // The play head lives on this thread's stack, so the processor must drop its pointer before
    // run() returns.
    processor.setPlayHead (nullptr);
}
