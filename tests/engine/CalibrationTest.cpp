/*
 * Plays a host transport into a processor and checks how calibration turns the distance between a
 * bar line and the first onset it hears into a latency adjustment in seconds. Tests place notes or
 * audio at absolute host samples, run the driver block by block and then read the arm state, the
 * one-shot status and the stored adjustment. The default setting is 120 bpm at 48 kHz in blocks of
 * 256, so the first bar line after the start is at sample 96000. The last test leaves the
 * transport out and checks the onset search on single buffers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/PluginAudioProcessor.h"
#include "support/TransportDriver.h"

namespace
{
    using Status = PluginAudioProcessor::CalibrationStatus;

    // 120 bpm at 48 kHz: 24000 samples per quarter; one bar of 4/4 from ppq 0.
    constexpr std::int64_t samplesPerQuarter = 24000;

    /** A processor played by a host transport, with note-ons at chosen samples. */
    struct ListeningRig
    {
        // Must stay declared before the driver, which is built with a reference to it.
        PluginAudioProcessor processor;
        TransportDriver driver { processor, 48000.0, 256 };

        /** A note-on at an absolute host sample, in whichever block holds it. */
        void noteOnAt (std::int64_t sample, std::uint8_t velocity = 100)
        {
            notes.push_back ({ sample, velocity });
        }

        ListeningRig()
        {
            // The callback holds this rig's address, so a rig must not be copied or moved. It
            // reads the list when a block runs, so a note can be added between blocks as long as
            // its own block has not played yet.
            driver.onBlockInput = [this] (const TransportDriver::Block& block, juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
            {
                // The offset is relative to the block: sample 95520 lies in the block that starts
                // at 95488 and becomes offset 32. The 256 has to match the block size given to the
                // driver.
                for (const auto& [sample, velocity] : notes)
                    if (sample >= block.timeInSamples && sample < block.timeInSamples + 256)
                        midi.addEvent (juce::MidiMessage::noteOn (1, 60, velocity), static_cast<int> (sample - block.timeInSamples));
            };
        }

        /** Plays up to and including the first block that starts at or after `ppq`. */
        void playUntil (double ppq)
        {
            // At least one block plays even when the position is already reached. From the start,
            // playUntil (0.1) runs eleven blocks, the last one beginning at sample 2560, about ppq
            // 0.107.
            do
                driver.play (1);
            while (driver.blocks().back().ppq < ppq);
        }

        /** Plays up to the block that holds the host sample, not that block itself. */
        void playUpTo (std::int64_t sample)
        {
            // Stops when the next block would end after the sample. For sample 95520 the last
            // block played ends at 95488, so the following one holds the note. Rounding keeps a
            // tiny error in the ppq from moving the block start by a whole sample.
            while (static_cast<std::int64_t> (std::llround (driver.ppq() * samplesPerQuarter)) + 256 <= sample)
                driver.play (1);
        }

        // Pairs of host sample and velocity; their order does not matter, because the whole list
        // is searched for each block.
        std::vector<std::pair<std::int64_t, std::uint8_t>> notes;
    };

    struct Calibration : testing::Test, ListeningRig {};
}

TEST_F (Calibration, NoteBeforeTheBarLineMovesTheDeviceLater)
{
    // An early note gives a positive adjustment. Reading the status also clears it, which is why
    // the second read below expects nothingNew.
    processor.armCalibration();
    noteOnAt (4 * samplesPerQuarter - 480);   // 10 ms early: ppq 3.98
    playUntil (4.5);

    EXPECT_NEAR (processor.latencyAdjustment.load(), 0.010, 1e-12);
    EXPECT_EQ (processor.takeCalibrationStatus(), Status::resultStored);
    EXPECT_FALSE (processor.isCalibrationArmed());
    EXPECT_EQ (processor.takeCalibrationStatus(), Status::nothingNew);
    // With 10 ms stored this is about 240 + 480 - 466 = 254. The expectation converts the stored
    // value to int with the same cast, so a result a hair under 480 cannot make the two sides
    // differ by rounding.
    EXPECT_EQ (processor.ringWriteAhead, 240 + static_cast<int> (48000.0 * processor.latencyAdjustment.load()) - 466)
        << "the stored result is in the latency at once";
}

TEST_F (Calibration, AnOnsetOutOfRangeIsReportedOnceAndALaterOneStillCounts)
{
    // A value other than zero shows that a result is added to the adjustment already in force: 2
    // ms plus the 5 ms measured later gives 7 ms. It also shows that a rejected onset leaves the
    // old value alone.
    processor.latencyAdjustment = 0.002;
    processor.armCalibration();
    noteOnAt (4 * samplesPerQuarter - 7200);   // 150 ms early
    noteOnAt (4 * samplesPerQuarter - 5000);   // still out of range
    // This ends after both bad notes, at samples 88800 and 91000, and before the good one at
    // 95760, so that one can still be added.
    playUntil (3.9);

    EXPECT_EQ (processor.takeCalibrationStatus(), Status::offsetOutOfRange);
    EXPECT_EQ (processor.latencyAdjustment.load(), 0.002);

    noteOnAt (4 * samplesPerQuarter - 240);   // 5 ms early
    playUntil (4.5);
    EXPECT_NEAR (processor.latencyAdjustment.load(), 0.007, 1e-12);
    EXPECT_EQ (processor.takeCalibrationStatus(), Status::resultStored);
}

TEST_F (Calibration, NothingArrivingIsReportedOnceAQuarterAfterTheBarLine)
{
    processor.armCalibration();
    playUntil (0.1);
    EXPECT_EQ (processor.takeCalibrationStatus(), Status::listening);
    EXPECT_EQ (processor.calibrationExpectedPpq, 4.0);

    // The bar line at 4.0 has passed, but the wait runs on for a full quarter, so nothing may be
    // reported before 5.0.
    playUntil (4.9);
    EXPECT_EQ (processor.takeCalibrationStatus(), Status::nothingNew);
    playUntil (5.0);
    EXPECT_EQ (processor.takeCalibrationStatus(), Status::nothingArrived);
    EXPECT_EQ (processor.calibrationExpectedPpq, 8.0);

    // The waits for 8.0 and 12.0 run out at 9.0 and 13.0 on the way here. Each moves the expected
    // bar line on by 4, but neither is reported, since the first miss already was.
    playUntil (13.5);
    EXPECT_EQ (processor.takeCalibrationStatus(), Status::nothingNew);
    EXPECT_EQ (processor.calibrationExpectedPpq, 16.0);
    EXPECT_TRUE (processor.isCalibrationArmed());
}

TEST_F (Calibration, AJumpFarAheadWhileListeningExpectsTheNextBarLineThere)
{
    processor.armCalibration();
    playUntil (0.1);
    EXPECT_EQ (processor.takeCalibrationStatus(), Status::listening);

    // 2.0e9 is a multiple of 4, so the position is inside the bar that starts there and the next
    // bar line is 4 quarters on. Stepping to it bar by bar would take about 500 million steps.
    driver.jumpTo (2.0e9 + 1.5);
    driver.play (1);
    EXPECT_EQ (processor.takeCalibrationStatus(), Status::nothingArrived);
    EXPECT_EQ (processor.calibrationExpectedPpq, 2.0e9 + 4.0);
}

TEST_F (Calibration, AResultThatIsNoNumberIsNeverStored)
{
    // A host that prepared a rate of 0: an onset at the block's first sample measures 0 / 0.
    processor.prepareToPlay (0.0, 256);
    processor.latencyAdjustment = 0.002;
    processor.armCalibration();
    // Sample 95488 is 373 * 256, so the note has offset 0 in its block. That makes the measurement
    // 0 / 0, and since comparisons of size with NaN are false, a test for "too large" alone would
    // let it through.
    noteOnAt (4 * samplesPerQuarter - 2 * 256);
    playUntil (4.5);

    EXPECT_EQ (processor.takeCalibrationStatus(), Status::offsetOutOfRange);
    EXPECT_EQ (processor.latencyAdjustment.load(), 0.002);
}

TEST_F (Calibration, StoppingDuringAPassReportsAndWaitsForTheNextPlay)
{
    processor.armCalibration();
    playUntil (2.0);
    // Stopping ends the listening but not the request: the state falls back from listening to
    // armed, and the next play begins a new pass.
    driver.stop (3);
    EXPECT_EQ (processor.takeCalibrationStatus(), Status::nothingArrived);
    EXPECT_EQ (processor.calibrationArm.load(), PluginAudioProcessor::calibrationArmed);

    driver.jumpTo (0.0);
    driver.play (1);
    EXPECT_EQ (processor.takeCalibrationStatus(), Status::listening);
    EXPECT_EQ (processor.calibrationArm.load(), PluginAudioProcessor::calibrationListening);
}

TEST_F (Calibration, AudioOnsetOnTheSideChainCountsToo)
{
    processor.armCalibration();
    const auto onset = 4 * samplesPerQuarter + 240;   // 5 ms late

    // Replaces the rig's own callback, so the note list has no effect in this test. The onset goes
    // on channel 2, after the first two, and is negative, so it is found by its magnitude.
    driver.onBlockInput = [onset] (const TransportDriver::Block& block, juce::AudioBuffer<float>& audio, juce::MidiBuffer&)
    {
        if (onset >= block.timeInSamples && onset < block.timeInSamples + 256)
            audio.setSample (2, static_cast<int> (onset - block.timeInSamples), -0.5f);
    };

    playUntil (4.5);
    EXPECT_NEAR (processor.latencyAdjustment.load(), -0.005, 1e-12);
    EXPECT_EQ (processor.takeCalibrationStatus(), Status::resultStored);
}

TEST_F (Calibration, CannotBeArmedDuringABlockSizeHandshakeAndEndsWhenCancelled)
{
    // Arming is refused without an error while the shrunk flag is set, so callers have to ask
    // isCalibrationArmed to learn whether it took.
    processor.blockSizeShrunk = true;
    processor.armCalibration();
    EXPECT_FALSE (processor.isCalibrationArmed());

    processor.blockSizeShrunk = false;
    processor.armCalibration();
    EXPECT_TRUE (processor.isCalibrationArmed());
    processor.cancelCalibration();
    EXPECT_FALSE (processor.isCalibrationArmed());
    EXPECT_EQ (processor.takeCalibrationStatus(), Status::stopped);
}

// The editor cancels while a block runs, after the block has taken the calibration's state and
// before the listener moves it on (the play head is read in between): the cancel stays, and the
// notes that follow store nothing.
TEST (CalibrationCancel, ACancelDuringABlockStaysCancelled)
{
    const auto noteAtFirstBarLine = 4 * samplesPerQuarter - 480;   // 10 ms early

    struct Case
    {
        const char* what;
        std::function<void (ListeningRig&)> leadIn;           // up to the block the cancel lands in
        std::function<void (ListeningRig&)> cancelledBlock;
    };

    // One case for each state change a block can make: armed to listening, listening back to
    // armed, and listening to a stored result. In the third, the lead-in stops right before the
    // block with the note.
    const Case cases[] = {
        { "armed, the host starts playing",
          [] (ListeningRig&) {},
          [] (ListeningRig& rig) { rig.driver.play (1); } },
        { "listening, the host stops",
          [] (ListeningRig& rig) { rig.playUpTo (2 * samplesPerQuarter); },
          [] (ListeningRig& rig) { rig.driver.stop (1); } },
        { "listening, the onset arrives",
          [=] (ListeningRig& rig) { rig.noteOnAt (noteAtFirstBarLine); rig.playUpTo (noteAtFirstBarLine); },
          [] (ListeningRig& rig) { rig.driver.play (1); } },
    };

    for (const auto& c : cases)
    {
        ListeningRig rig;
        auto& processor = rig.processor;
        processor.armCalibration();
        c.leadIn (rig);

        // Set only after the lead-in so that the cancel lands in the chosen block, and removed
        // right after it. Left in place, it would cancel again in each later block and hide a
        // calibration that had come back to life.
        rig.driver.whilePlayHeadRead = [&processor] { processor.cancelCalibration(); };
        c.cancelledBlock (rig);
        rig.driver.whilePlayHeadRead = nullptr;

        EXPECT_EQ (processor.calibrationArm.load(), PluginAudioProcessor::calibrationOff) << c.what;
        EXPECT_EQ (processor.takeCalibrationStatus(), Status::stopped) << c.what;

        // Notes 10 ms early at the next two bar lines, on a host that plays on from here.
        rig.noteOnAt (noteAtFirstBarLine + 4 * samplesPerQuarter);
        // The two notes are at ppq 7.98 and 11.98, so playing to 12.5 gives a calibration that
        // survived two chances to store 10 ms.
        rig.noteOnAt (noteAtFirstBarLine + 8 * samplesPerQuarter);
        while (rig.driver.ppq() < 12.5)
            rig.driver.play (1);

        EXPECT_EQ (processor.latencyAdjustment.load(), 0.0) << c.what;
        EXPECT_EQ (processor.calibrationArm.load(), PluginAudioProcessor::calibrationOff) << c.what;
        EXPECT_EQ (processor.takeCalibrationStatus(), Status::nothingNew) << c.what;
    }
}

TEST (CalibrationOnset, FirstNoteOnOrLoudSampleOfTheBlock)
{
    // Holds the raw status byte, so a case can state the MIDI channel and a note-on with velocity
    // 0 exactly.
    struct Note { int sample; std::uint8_t status; std::uint8_t velocity; };
    struct Case
    {
        const char* what;
        HostType host;
        std::vector<Note> notes;
        std::vector<std::pair<int, float>> samples;   // (channel * 1000 + index, value)
        // Sample index in the block, or -1 when there is no onset.
        int onset;
    };

    // The blocks have 64 samples, so a note at 400 is expected at the last index, 63. The level
    // limit is 10^(-30/20), about 0.03162, which 0.0316 just misses. A note-on with velocity 0 is
    // a note-off in MIDI. Where a note and audio both count, the earlier one wins.
    const Case cases[] = {
        { "nothing",                HostType::UnknownHost, {}, {}, -1 },
        { "note-on",                HostType::UnknownHost, { { 17, 0x90, 64 } }, {}, 17 },
        { "note-on on channel 16",  HostType::UnknownHost, { { 5, 0x9F, 1 } }, {}, 5 },
        { "note-off",               HostType::UnknownHost, { { 3, 0x80, 64 } }, {}, -1 },
        { "note-on velocity 0",     HostType::UnknownHost, { { 3, 0x90, 0 } }, {}, -1 },
        { "after the block end",    HostType::UnknownHost, { { 400, 0x90, 64 } }, {}, 63 },
        { "at -30 dBFS",            HostType::UnknownHost, {}, { { 1010, 0.031622775f } }, 10 },
        { "just below -30 dBFS",    HostType::UnknownHost, {}, { { 1010, -0.0316f } }, -1 },
        { "earliest channel",       HostType::UnknownHost, {}, { { 0040, 0.5f }, { 2012, -0.2f } }, 12 },
        { "audio before the note",  HostType::UnknownHost, { { 30, 0x90, 64 } }, { { 1020, 0.1f } }, 20 },
        { "note before the audio",  HostType::UnknownHost, { { 10, 0x90, 64 } }, { { 1020, 0.1f } }, 10 },
        { "FL Studio: audio alone", HostType::FruityLoops, {}, { { 0005, 0.9f } }, -1 },
        { "FL Studio: MIDI",        HostType::FruityLoops, { { 9, 0x90, 64 } }, { { 0005, 0.9f } }, 9 },
    };

    for (const auto& c : cases)
    {
        PluginAudioProcessor processor;
        processor.hostType = c.host;
        juce::AudioBuffer<float> audio (3, 64);
        // A new AudioBuffer holds undefined samples, and leftovers above the limit would count as
        // an onset.
        audio.clear();
        juce::MidiBuffer midi;

        for (const auto& note : c.notes)
        {
            const std::uint8_t bytes[] = { note.status, 60, note.velocity };
            midi.addEvent (bytes, 3, note.sample);
        }

        for (const auto& [where, value] : c.samples)
            audio.setSample (where / 1000, where % 1000, value);

        EXPECT_EQ (processor.findCalibrationOnset (audio, midi), c.onset) << c.what;
    }
}
