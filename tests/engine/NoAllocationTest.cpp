/*
 * Replaces the global new and delete operators with counting versions, then drives the processor
 * through 600 blocks and a bypassed one to show that the audio callbacks never allocate. Setup
 * happens before the counter is armed, and the expectations run after it is disarmed. The fake
 * play head supplies the transport, while the attached device drains each block into a vector that
 * the final checks read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/PluginAudioProcessor.h"
#include "support/AttachedDeviceBlock.h"

// Every allocation in this binary goes through here; while a thread is armed its allocations are
// counted, so the audio callbacks can be checked for allocating.
namespace
{
    // Per thread, so allocations on other threads are not counted against the audio callbacks.
    thread_local bool armed = false;
    std::atomic<int> allocationsWhileArmed { 0 };

    void* allocate (std::size_t size)
    {
        if (armed)
            ++allocationsWhileArmed;

        // A request for 0 bytes becomes 1, since malloc (0) may return null and new must not.
        if (auto* memory = std::malloc (size == 0 ? 1 : size))
            return memory;

        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size)                  { return allocate (size); }
void* operator new[] (std::size_t size)                { return allocate (size); }
void operator delete (void* memory) noexcept           { std::free (memory); }
void operator delete[] (void* memory) noexcept         { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept   { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }

namespace
{
    struct PlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    };
}

TEST (AudioThread, ProcessBlockAllocatesNothing)
{
    PluginAudioProcessor processor;
    PlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 512);
    AttachedDeviceBlock device (processor);
    processor.hostCodePending = true;
    std::vector<std::uint16_t> received;
    // Reserved for all 307200 words, so that draining while armed does not itself grow the vector.
    received.reserve (600 * 512);

    juce::AudioBuffer<float> buffer (3, 512);
    juce::MidiBuffer midi;
    auto& info = playHead.info;
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    info.setPpqPositionOfLastBarStart (0.0);

    // Start, play through tempo and meter changes and a loop jump, stop, bypass; with the
    // calibration listening all along.
    processor.armCalibration();
    armed = true;

    for (int block = 0; block < 600; ++block)
    {
        // At 48 kHz and 120 bpm a quarter note is 24000 samples. Block 299 sits at about 6.38
        // quarters, and block 300 jumps back to 0, which is the loop.
        const auto ppq = (block % 300) * 512 / 24000.0;
        info.setBpm (block < 200 ? 120.0 : 133.0);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { block < 400 ? 4 : 7, block < 400 ? 4 : 8 });
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        info.setTimeInSamples (block * 512);
        // Stopped for blocks 240 to 249 and 490 to 499.
        info.setIsPlaying (block % 250 < 240);
        processor.processBlock (buffer, midi);
        device.drain (received);
    }

    processor.processBlockBypassed (buffer, midi);
    armed = false;

    EXPECT_EQ (allocationsWhileArmed.load(), 0);
    EXPECT_GT (processor.songPosition.bar() + processor.songPosition.beat(), 0u) << "the blocks did play";
    EXPECT_EQ (received.size(), 600u * 512u) << "every block reached the device";
    EXPECT_NE (std::find (received.begin(), received.end(), std::uint16_t (SYNC_WORD_HOST_CODE_TRAILER)), received.end());
}
