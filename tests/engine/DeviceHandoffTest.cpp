/*
 * Runs the processor's audio callback against a shared block whose driver side the test plays
 * itself, and checks the words and control fields that come out. The rig feeds one host block at a
 * time, collects what was published between the old and the new write index, and then frees the
 * ring as a driver would. Tests steer it by changing the block size, the transport or the driver's
 * fields between blocks. They cover the block-size hand-shake, transport events, delayed starts,
 * full rings and lost sessions, and whole streams are decoded again to prove that no pass was
 * damaged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "SyncStreamDecoder.h"
#include "engine/PluginAudioProcessor.h"
#include "engine/SyncWord.h"
#include "support/AttachedDeviceBlock.h"

/*  The audio thread's side of the device: what reaches the shared block (words and control words)
    as the host changes block sizes, starts and stops, and as the driver stalls, re-synchronises,
    acknowledges requests or loses the stream.
*/
namespace
{
    using Words = std::vector<std::uint16_t>;

    // 120 bpm at a base rate of 48 kHz: 24000 slots per quarter note.
    constexpr double tickSlots = 24000.0 / 768.0;

    // Two different words open a pass, so a search for just one of them would miss some starts.
    bool isStart (std::uint16_t word) noexcept { return word == SyncWord::start || word == SyncWord::startAutoplay; }

    bool hasStart (const Words& words) { return std::any_of (words.begin(), words.end(), isStart); }

    long countOf (const Words& words, std::uint16_t word) { return std::count (words.begin(), words.end(), word); }

    bool hasTempoOrMeter (const Words& words)
    {
        return std::any_of (words.begin(), words.end(), [] (std::uint16_t w)
        {
            // These words carry a value in their other bits, so only the kind bits can be
            // compared.
            const auto kind = w & SYNC_WORD_KIND_MASK;
            return kind == SYNC_WORD_KIND_TEMPO || kind == SYNC_WORD_KIND_TIME_SIGNATURE;
        });
    }

    /** A processor connected to a block this test plays the driver for, with a host transport at
        120 bpm in 4/4. After every block the driver takes all published words; a block may instead
        find the device ring holding all but `free` slots. */
    class Rig
    {
    public:
        // The block is already attached when the body runs, since members are initialised first.
        // The host type is set before the prepare call, so that call already sees the host under
        // test.
        explicit Rig (HostType host, double rate = 48000.0, int samplesPerBlock = 256)
            : sampleRate (rate), blockSize (samplesPerBlock)
        {
            processor.hostType = host;
            // The processor keeps a pointer to this rig's play head, so a rig must stay where it
            // was built.
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (sampleRate, blockSize);
        }

        // Both return only the words of this call; `stream` gathers those of all calls.
        Words play (int blocks = 1, std::optional<int> free = {})   { return run (blocks, true, free); }
        Words stop (int blocks = 1, std::optional<int> free = {})   { return run (blocks, false, free); }

        /** The host's prepare call, with the block size it will use from now on. */
        void prepare (int samplesPerBlock)
        {
            // Assigning blockSize alone plays a host that changes its size without telling; this
            // call is the host that does tell.
            blockSize = samplesPerBlock;
            processor.prepareToPlay (sampleRate, blockSize);
        }

        SharedSyncBlock& block() noexcept { return device.block(); }

        PluginAudioProcessor processor;
        // Built on the processor and so declared after it, which also means it is destroyed first.
        AttachedDeviceBlock device { processor };
        double sampleRate;
        int blockSize;
        // A test may set this to begin a pass elsewhere in the song; the sample position is
        // counted separately and does not follow.
        double ppq = 0.0;
        double bpm = 120.0;
        Words stream;   // everything the driver took, in order

    private:
        struct PlayHead : juce::AudioPlayHead
        {
            juce::Optional<PositionInfo> getPosition() const override { return info; }
            PositionInfo info;
        };

        Words run (int blocks, bool playing, std::optional<int> free)
        {
            auto& shared = device.block();
            Words sent;

            for (int i = 0; i < blocks; ++i)
            {
                // Taken before the block runs, because the words the block publishes are found as
                // the stretch from here to the new write index.
                const auto begin = shared.writeIndex & SHARED_RING_MASK;

                // Moves the reader back so that the ring holds all but `free` of its usable slots.
                // With 255 free, a block of 256 words is one slot short. The unsigned subtraction
                // may wrap, and the mask brings it back into the ring.
                if (free)
                    shared.readIndex = (begin - (SHARED_RING_MAX_USED - static_cast<std::uint32_t> (*free))) & SHARED_RING_MASK;

                juce::AudioPlayHead::PositionInfo info;
                info.setBpm (bpm);
                info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
                info.setPpqPosition (ppq);
                info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
                info.setTimeInSamples (samplePosition);
                info.setIsPlaying (playing);
                playHead.info = info;

                // The last argument keeps the allocation when the size shrinks and nothing is
                // cleared, so the clear below is needed for silent input.
                buffer.setSize (3, blockSize, false, false, true);
                buffer.clear();
                processor.processBlock (buffer, midi);

                const auto end = shared.writeIndex & SHARED_RING_MASK;

                for (auto k = begin; k != end; k = (k + 1) & SHARED_RING_MASK)
                    sent.push_back (shared.ring[k]);

                // Empties the ring after a stalled block as well, so a stall lasts one block
                // unless `free` is given again.
                shared.readIndex = end;

                // A stopped host keeps its position. While playing, 256 samples at 48 kHz and 120
                // bpm add 256 / 48000 * 2, about 0.0107 quarters.
                if (playing)
                {
                    samplePosition += blockSize;
                    ppq += blockSize / sampleRate * bpm / 60.0;
                }
            }

            stream.insert (stream.end(), sent.begin(), sent.end());
            return sent;
        }

        PlayHead playHead;
        std::int64_t samplePosition = 0;
        juce::AudioBuffer<float> buffer { 3, 256 };
        juce::MidiBuffer midi;
    };

    const char* hostName (HostType host)
    {
        switch (host)
        {
            case HostType::SteinbergCubase10_5: return "Cubase";
            case HostType::AvidProTools:        return "Pro Tools";
            case HostType::FruityLoops:         return "FL Studio";
            case HostType::Reaper:              return "REAPER";
            case HostType::BitwigStudio:        return "Bitwig Studio";
            case HostType::AbletonLive11:       return "Ableton Live";
            default:                            return "another host";
        }
    }

    /** Host samples played before the block that sent the start word; -1 if none did. */
    int samplesBeforeStart (Rig& rig, int maxBlocks)
    {
        // Only the first word is looked at, so a start further into a block is not found and the
        // count goes on. The blocks before this one were played in full, hence i blocks and not i
        // + 1.
        for (int i = 0; i < maxBlocks; ++i)
            if (const auto words = rig.play(); ! words.empty() && isStart (words.front()))
                return i * rig.blockSize;

        return -1;
    }

    /** Decodes a stream as a unit does and checks every play pass in it: a pass starts only after
        the previous one stopped, its ticks are one tick length apart and count on one by one. A
        word lost, repeated or mixed in from another pass breaks one of these. A pass that a device
        ring without room cuts short drops the words still in the delay, so it may end inside a song
        position (two words at most), which the unit drops. */
    void expectWholePasses (const Words& stream)
    {
        SyncStreamDecoder decoder;
        decoder.push (std::span<const std::uint16_t> (stream));
        // Allows the two words of a cut-off song position for each stop in the stream; a stream
        // without a stop must decode without a single bad word.
        EXPECT_LE (decoder.malformedWords(), static_cast<std::size_t> (2 * countOf (stream, SyncWord::stop)));

        using Kind = SyncStreamDecoder::Event::Kind;
        SyncStreamDecoder::Event previousTick;
        auto havePreviousTick = false;
        auto running = false;
        auto failures = 0;

        // Turns a position into one running tick number, so that bar and beat changes also count
        // on by one. Bar 1, beat 2, tick 3 is (4 + 2) * 768 + 3 = 4611. The 4 fits only because
        // the rig plays 4/4.
        const auto index = [] (const SyncStreamDecoder::Position& p) { return (p.bar * 4 + p.beat) * 768 + p.tick; };

        for (const auto& event : decoder.events())
        {
            if (event.kind == Kind::start)
            {
                EXPECT_FALSE (running) << "a start at slot " << event.slot << " without a stop before it";
                running = true;
                // The gap between two passes is arbitrary, so the first tick after a start has
                // nothing to be compared with.
                havePreviousTick = false;
            }
            else if (event.kind == Kind::stop)
            {
                running = false;
            }
            else if (event.kind == Kind::tick && running)
            {
                if (havePreviousTick)
                {
                    // A tick is 24000 / 768 = 31.25 slots long, so the comparison needs the
                    // event's fractional time and not its whole slot.
                    EXPECT_NEAR (event.time() - previousTick.time(), tickSlots, 1e-3) << "tick at slot " << event.slot;
                    EXPECT_EQ (index (event.position), index (previousTick.position) + 1) << "tick at slot " << event.slot;
                }

                previousTick = event;
                havePreviousTick = true;
            }

            // HasFailure covers the whole test so far, including earlier checks. Once something
            // has failed, the walk ends at the fourth event counted, so that one lost word does
            // not print thousands of lines.
            if (testing::Test::HasFailure() && ++failures > 3)
                return;
        }
    }

    /** Cubase or Pro Tools after ten blocks of 128 following a prepare at 256. */
    void shrinkTo128 (Rig& rig)
    {
        // Only the size changes here. The tenth block in a row is the one at which these hosts'
        // new size is taken over and the request is posted.
        rig.blockSize = 128;
        rig.play (10);
    }
}

//==================================================================================================
TEST (DeviceHandoff, ShrunkBlockSizeStopsTheStreamUntilTheDriverAcknowledgesAndTheHostPrepares)
{
    // Steps build on one another: each acts on the state the one before it left, then three blocks
    // run before the expectations are checked.
    struct Step
    {
        const char* what;
        std::function<void (Rig&)> act;
        bool starts;    // the stream starts again within the next blocks
        bool pending;   // the hand-shake still waits for the driver
    };

    // The acknowledgement matches request 1, but the status is not the tracking reset, so it must
    // not end the hand-shake alone. The next step supplies the reset while the driver is still
    // re-synchronising, and the third clears that too.
    const auto ackOnly = [] (Rig& r)    { r.block().blockSizeRequestAck = 1; r.block().syncStatus = SYNC_STATUS_COMPLETED; };
    const auto reset = [] (Rig& r)      { r.block().syncStatus = SYNC_STATUS_TRACKING_RESET; r.block().resyncing = 1; };
    const auto locked = [] (Rig& r)     { r.block().resyncing = 0; };
    const auto prepare = [] (Rig& r)    { r.prepare (128); };

    struct Case
    {
        HostType host;
        std::vector<Step> steps;
    };

    // The driver and the host may finish in either order. With the driver first, the hand-shake
    // ends at "locked" but the stream stays silent until the prepare call; with the host first,
    // the stream starts as soon as the driver has locked.
    const Case cases[] = {
        { HostType::SteinbergCubase10_5, { { "ack without reset", ackOnly, false, true }, { "reset, resyncing", reset, false, true },
                                           { "locked", locked, false, false }, { "prepare", prepare, true, false } } },
        { HostType::AvidProTools,        { { "ack without reset", ackOnly, false, true }, { "reset, resyncing", reset, false, true },
                                           { "locked", locked, false, false }, { "prepare", prepare, true, false } } },
        { HostType::SteinbergCubase10_5, { { "prepare", prepare, false, true }, { "ack without reset", ackOnly, false, true },
                                           { "reset, resyncing", reset, false, true }, { "locked", locked, true, false } } },
        { HostType::AvidProTools,        { { "prepare", prepare, false, true }, { "ack without reset", ackOnly, false, true },
                                           { "reset, resyncing", reset, false, true }, { "locked", locked, true, false } } },
    };

    for (const auto& c : cases)
    {
        Rig rig (c.host);
        SCOPED_TRACE (c.steps.front().what);
        // A pass must be running first, or there would be no stop word to look for when the size
        // is taken over.
        ASSERT_TRUE (hasStart (rig.play (4)));
        // A marker: the request has to set this field to 0, which could not be seen if it were 0
        // already.
        rig.block().blockSizeRequestEcho = 77;

        rig.blockSize = 128;
        // Nine blocks at the new size are not enough. The tenth makes the processor adopt it, end
        // the pass and post the request, all in one block.
        const auto nine = rig.play (9);
        EXPECT_EQ (rig.processor.hostBlockSize, 256);
        EXPECT_EQ (countOf (nine, SyncWord::stop), 0);

        const auto tenth = rig.play (1);
        EXPECT_EQ (rig.processor.hostBlockSize, 128);
        EXPECT_TRUE (rig.processor.blockSizeShrunk);
        EXPECT_TRUE (rig.processor.blockSizeHandshakePending);
        EXPECT_EQ (countOf (tenth, SyncWord::stop), 1);
        EXPECT_FALSE (hasTempoOrMeter (tenth));

        EXPECT_EQ (rig.block().targetFill, 128u);
        EXPECT_EQ (rig.block().blockSizeRequestId, 1u);
        EXPECT_EQ (rig.block().blockSizeRequestEcho, 0u);

        // Stands for a host that keeps playing while the driver has not answered: neither a start
        // nor tempo or meter may go out.
        const auto waiting = rig.play (20);
        EXPECT_FALSE (hasStart (waiting));
        EXPECT_FALSE (hasTempoOrMeter (waiting));
        EXPECT_EQ (rig.block().blockSizeRequestId, 1u) << "one request, not one per block";

        for (const auto& step : c.steps)
        {
            SCOPED_TRACE (step.what);
            step.act (rig);
            EXPECT_EQ (hasStart (rig.play (3)), step.starts);
            EXPECT_EQ (rig.processor.blockSizeHandshakePending, step.pending);
        }

        EXPECT_FALSE (rig.processor.blockSizeShrunk);
        EXPECT_FALSE (rig.processor.blockSizeHandshakePending);
        // Zero means that no request is outstanding in the processor. The block's fill target
        // stays, since it describes the size now in use.
        EXPECT_EQ (rig.processor.blockSizeRequestId, 0);
        EXPECT_EQ (rig.block().targetFill, 128u);
    }
}

TEST (DeviceHandoff, GrownBlockSizeNeedsOnlyTheDriversAcknowledgement)
{
    for (const auto host : { HostType::SteinbergCubase10_5, HostType::AvidProTools })
    {
        SCOPED_TRACE (hostName (host));
        Rig rig (host);
        rig.play (4);

        // Larger than the prepared 256 and kept for ten blocks, like the shrunk case, but here
        // blockSizeShrunk stays false, so the stream does not depend on a prepare call.
        rig.blockSize = 512;
        rig.play (9);
        EXPECT_FALSE (rig.processor.blockSizeHandshakePending);

        EXPECT_EQ (countOf (rig.play (1), SyncWord::stop), 1);
        EXPECT_EQ (rig.processor.hostBlockSize, 512);
        EXPECT_FALSE (rig.processor.blockSizeShrunk);
        EXPECT_TRUE (rig.processor.blockSizeHandshakePending);
        EXPECT_EQ (rig.block().targetFill, 512u);
        EXPECT_EQ (rig.block().blockSizeRequestId, 1u);

        // Acknowledgement and reset arrive together, and the block is not re-synchronising, so all
        // that the hand-shake waits for is there at once.
        rig.block().blockSizeRequestAck = 1;
        rig.block().syncStatus = SYNC_STATUS_TRACKING_RESET;
        EXPECT_TRUE (hasStart (rig.play (2))) << "no prepare call needed";
        EXPECT_FALSE (rig.processor.blockSizeHandshakePending);
    }
}

TEST (DeviceHandoff, NewBlockSizesAreAdoptedAsEachHostNeeds)
{
    // Sizes the host hands out from block to block (a new one drawn for every block, up to the
    // prepared size) change neither the size in use, nor the driver's fill target, nor the
    // latency; a new size that the host keeps does, at its tenth or eleventh block in a row.
    struct Case
    {
        HostType host;
        int keptAtBlock;        // 0: never
        bool latencyAtOnce;     // the latency follows the kept size (a smaller one waits for the prepare call)
    };

    // Cubase and Pro Tools change at block 10 and leave the latency alone for now. REAPER and
    // Bitwig Studio change at block 11 together with the latency. FL Studio keeps the prepared
    // size throughout.
    const Case cases[] = {
        { HostType::SteinbergCubase10_5, 10, false },
        { HostType::AvidProTools,        10, false },
        { HostType::FruityLoops,          0, false },
        { HostType::Reaper,              11, true },
        { HostType::BitwigStudio,        11, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (hostName (c.host));
        Rig rig (c.host, 48000.0, 512);
        rig.play (4);
        const auto latency = rig.processor.getLatencySamples();

        // A fixed seed repeats the same sizes on each run, so a failure can be reproduced.
        std::mt19937 random (7);
        Words words;

        for (int i = 0; i < 300; ++i)
        {
            // Both ends are included, and the largest equals the prepared size. Drawing anew for
            // each block makes ten equal sizes in a row practically impossible, so no size counts
            // as kept.
            rig.blockSize = std::uniform_int_distribution<int> (64, 512) (random);
            const auto w = rig.play();
            words.insert (words.end(), w.begin(), w.end());
        }

        EXPECT_EQ (rig.processor.hostBlockSize, 512);
        EXPECT_EQ (rig.block().targetFill, 512u);
        EXPECT_EQ (rig.processor.getLatencySamples(), latency);
        EXPECT_EQ (countOf (words, SyncWord::stop), 0) << "the stream keeps playing";

        // From here on the host stays at one size, and the loop below checks each block, so a
        // change that comes too early fails as well as one that comes too late.
        rig.blockSize = 256;

        for (int block = 1; block <= 11; ++block)
        {
            rig.play();
            const auto kept = c.keptAtBlock != 0 && block >= c.keptAtBlock;
            EXPECT_EQ (rig.processor.hostBlockSize, kept ? 256 : 512) << "block " << block << " of 256 samples";
        }

        // True only for the hosts that must move the latency together with the size; for the
        // others the old latency has to be unchanged even after eleven blocks.
        EXPECT_EQ (rig.processor.getLatencySamples() != latency, c.latencyAtOnce);
    }
}

TEST (DeviceHandoff, RequestIdFollowsTheLastIdInTheBlockAndSkipsZero)
{
    struct Case
    {
        std::uint32_t lastId, nextId;
    };

    // The results equal adding one, keeping the low 31 bits and using 1 in place of 0. So
    // 0xFFFFFFFE gives 0x7FFFFFFF, while 0x7FFFFFFF and 0xFFFFFFFF both come to 0 and give 1. Zero
    // cannot be used, because it stands for no request.
    const Case cases[] = {
        { 0, 1 },
        { 41, 42 },
        { 0x7FFFFFFE, 0x7FFFFFFF },
        { 0x7FFFFFFF, 1 },
        { 0xFFFFFFFE, 0x7FFFFFFF },
        { 0xFFFFFFFF, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lastId);
        Rig rig (HostType::SteinbergCubase10_5);
        rig.play (2);
        // Written into the block and not into the processor, since the count goes on from whatever
        // the block last held.
        rig.block().blockSizeRequestId = c.lastId;

        shrinkTo128 (rig);
        EXPECT_EQ (rig.block().blockSizeRequestId, c.nextId);
        EXPECT_EQ (static_cast<std::uint32_t> (rig.processor.blockSizeRequestId), c.nextId);
    }
}

TEST (DeviceHandoff, NewConnectionPostsAFreshRequestForAPendingHandshake)
{
    Rig rig (HostType::SteinbergCubase10_5);
    rig.play (2);
    // Starts the count away from zero, so that the old request is 42 and cannot be mistaken for
    // the new connection's request 1.
    rig.block().blockSizeRequestId = 41;
    shrinkTo128 (rig);
    ASSERT_EQ (rig.block().blockSizeRequestId, 42u);

    // The unit is claimed again before the driver took the request: a new stream, whose driver
    // cleared the request words, on a block that holds another fill target.
    auto& block = rig.block();
    block.sessionId = 2;
    block.blockSizeRequestId = 0;
    block.blockSizeRequestAck = 0;
    block.syncStatus = 0;
    block.targetFill = 0;
    // The session word has to name the same session as the block above; if they differed, the next
    // block would drop the session instead of posting a request.
    rig.processor.deviceSession = makeDeviceSessionWord (AttachedDeviceBlock::slot, 2, 2);

    rig.play (1);
    // Numbering starts over from the cleared block, and the processor must adopt the new number,
    // or it would wait for an acknowledgement of 42 that this driver cannot give.
    EXPECT_EQ (block.blockSizeRequestId, 1u);
    EXPECT_EQ (rig.processor.blockSizeRequestId, 1);
    EXPECT_EQ (block.targetFill, 128u);
    EXPECT_TRUE (rig.processor.blockSizeHandshakePending);

    block.blockSizeRequestAck = 1;
    block.syncStatus = SYNC_STATUS_TRACKING_RESET;
    rig.play (1);
    EXPECT_FALSE (rig.processor.blockSizeHandshakePending);
}

TEST (DeviceHandoff, SizeThatMovesAgainBeforeTheAcknowledgementIsAskedForAnew)
{
    Rig rig (HostType::SteinbergCubase10_5);
    rig.play (2);
    shrinkTo128 (rig);
    auto& block = rig.block();
    ASSERT_EQ (block.blockSizeRequestId, 1u);

    // Ten blocks are enough to adopt 64, but request 1 for 128 is still open. Changing its target
    // now could make the driver acknowledge one size while the processor means another.
    rig.blockSize = 64;
    rig.play (10);
    EXPECT_EQ (rig.processor.hostBlockSize, 64);
    EXPECT_EQ (block.targetFill, 128u) << "the outstanding request keeps its target";

    // The driver takes the first request only now: it is stale, so a second one follows.
    block.blockSizeRequestAck = 1;
    block.syncStatus = SYNC_STATUS_TRACKING_RESET;
    rig.play (1);
    EXPECT_TRUE (rig.processor.blockSizeHandshakePending);
    EXPECT_EQ (block.blockSizeRequestId, 2u);
    EXPECT_EQ (block.targetFill, 64u);

    // The status still holds the tracking reset from the first answer, so only the number has to
    // change to complete the second request.
    block.blockSizeRequestAck = 2;
    rig.play (1);
    EXPECT_FALSE (rig.processor.blockSizeHandshakePending);

    // The size shrank, so even with the hand-shake done the stream waits for this call.
    rig.prepare (64);
    EXPECT_TRUE (hasStart (rig.play (2)));
    EXPECT_EQ (block.targetFill, 64u);
}

//==================================================================================================
TEST (DeviceHandoff, TransportWordsFollowTheHostAsEachHostNeedsThem)
{
    // The driver clears the event after it took it; a marker shows whether running was written.
    constexpr std::uint32_t untouched = 9;

    struct Case
    {
        HostType host;
        // Some hosts get the running field written in each block, the others not at all; the event
        // goes out for both groups.
        bool runningEveryBlock;
    };

    const Case cases[] = {
        { HostType::Reaper,            true },
        { HostType::SteinbergCubase10_5, true },
        { HostType::AbletonLive11,     false },
        { HostType::BitwigStudio,      false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (hostName (c.host));
        Rig rig (c.host);
        auto& block = rig.block();

        struct Expect
        {
            bool playing;
            std::uint32_t event, running;
        };

        // For hosts that do not get the field, the expectation is that the marker is still there.
        const auto running = [&] (std::uint32_t value) { return c.runningEveryBlock ? value : untouched; };
        // An event belongs to the one block in which the transport changes. Blocks that go on
        // playing or stay stopped carry none, and the last row shows that a second start is
        // reported again.
        const Expect expects[] = {
            { true,  TRANSPORT_EVENT_STARTED, running (1) },
            { true,  TRANSPORT_EVENT_NONE,    running (1) },
            { true,  TRANSPORT_EVENT_NONE,    running (1) },
            { false, TRANSPORT_EVENT_STOPPED, running (0) },
            { false, TRANSPORT_EVENT_NONE,    running (0) },
            { true,  TRANSPORT_EVENT_STARTED, running (1) },
        };

        for (const auto& e : expects)
        {
            // Both fields are put back before each block, so what is read afterwards was written
            // by that block and not left over from an earlier one.
            block.transportEvent = TRANSPORT_EVENT_NONE;
            block.transportRunning = untouched;
            e.playing ? rig.play() : rig.stop();
            EXPECT_EQ (block.transportEvent, e.event);
            EXPECT_EQ (block.transportRunning, e.running);
        }
    }
}

TEST (DeviceHandoff, TransportEventIsTriedAgainWhenTheBlockWasNotReady)
{
    for (const auto host : { HostType::AbletonLive11, HostType::Reaper })
    {
        SCOPED_TRACE (hostName (host));
        Rig rig (host);
        auto& block = rig.block();

        block.streamRunning = 2;   // running, but not a stream this processor may signal
        rig.play();
        EXPECT_EQ (block.transportEvent, TRANSPORT_EVENT_NONE);

        block.streamRunning = 1;
        // The host was already playing in the block before, so nothing changes here. The event can
        // only come from the processor remembering that it could not deliver it.
        rig.play();
        EXPECT_EQ (block.transportEvent, TRANSPORT_EVENT_STARTED);
    }
}

//==================================================================================================
TEST (DeviceHandoff, StartGateDelaysThePlayPass)
{
    struct Case
    {
        const char* what;
        HostType host;
        bool luna, wizard, calibration;
        double startPpq;
        double bpm;
        int blockSize;
        // The least number of samples to wait, before rounding up to a whole block.
        int delay;   // host samples
    };

    // The wizard and calibration delay is half a quarter note: 12000 samples at 120 bpm, 16000 at
    // 90. LUNA's 7200 samples are 150 ms at any tempo. Where both apply the longer one counts, so
    // at 240 bpm, where half a quarter is 6000, it is 7200. Outside Cubase the wizard's delay is
    // expected at or just before a bar line, not in the middle of a bar.
    const Case cases[] = {
        { "LUNA",                              HostType::UnknownHost,         true,  false, false, 0.0,  120.0, 256, 7200 },
        { "LUNA, blocks of 240",               HostType::UnknownHost,         true,  false, false, 0.0,  120.0, 240, 7200 },
        { "wizard in Cubase off the bar line", HostType::SteinbergCubase10_5, false, true,  false, 1.5,  120.0, 256, 12000 },
        { "wizard in Cubase, small blocks",    HostType::SteinbergCubase10_5, false, true,  false, 1.5,  120.0, 64,  12000 },
        { "wizard in Cubase at 90 bpm",        HostType::SteinbergCubase10_5, false, true,  false, 1.5,  90.0,  256, 16000 },
        { "calibration in Pro Tools",          HostType::AvidProTools,        false, false, true,  1.5,  120.0, 256, 12000 },
        { "wizard elsewhere on a bar line",    HostType::BitwigStudio,        false, true,  false, 4.0,  120.0, 256, 12000 },
        { "wizard elsewhere just before one",  HostType::BitwigStudio,        false, true,  false, 3.99, 120.0, 256, 12000 },
        { "wizard elsewhere off the bar line", HostType::BitwigStudio,        false, true,  false, 1.5,  120.0, 256, 0 },
        { "LUNA with the wizard in Cubase",    HostType::SteinbergCubase10_5, true,  true,  false, 1.5,  120.0, 256, 12000 },
        { "LUNA with the wizard, fast tempo",  HostType::SteinbergCubase10_5, true,  true,  false, 1.5,  240.0, 256, 7200 },
        { "nothing to wait for",               HostType::SteinbergCubase10_5, false, false, false, 1.5,  120.0, 256, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig (c.host, 48000.0, c.blockSize);
        rig.processor.hostIsLuna = c.luna;
        rig.processor.wizardActive = c.wizard;

        if (c.calibration)
            rig.processor.armCalibration();

        rig.bpm = c.bpm;
        // Two stopped blocks let the processor see the transport at rest, so the first playing
        // block is a real start. The position is set afterwards, as if the user had moved the
        // cursor while stopped.
        rig.stop (2);
        rig.ppq = c.startPpq;

        const auto waited = samplesBeforeStart (rig, 400);
        // The start has to come in the first block that begins at or after the delay. With blocks
        // of 256, 7200 samples become 29 blocks or 7424; with 240 they are met exactly by 30
        // blocks. A start that is not found gives -1 and fails here.
        EXPECT_GE (waited, c.delay);
        EXPECT_LT (waited, c.delay + c.blockSize);
    }
}

TEST (DeviceHandoff, StartGateWaitsForTheDriverToResynchronise)
{
    // Re-synchronising from the first playing block, or only once LUNA's delay has begun.
    for (const auto luna : { false, true })
    {
        SCOPED_TRACE (luna ? "LUNA" : "no delay");
        Rig rig (HostType::UnknownHost);
        rig.processor.hostIsLuna = luna;

        if (! luna)
            rig.block().resyncing = 1;

        // With LUNA, this block begins the delay before the driver starts to re-synchronise; in
        // the other case the flag was already set above.
        rig.play (1);
        rig.block().resyncing = 1;
        // 60 blocks are 15360 samples, well past LUNA's 7200, so by the end only the driver's flag
        // can be holding the start.
        EXPECT_FALSE (hasStart (rig.play (60)));

        rig.block().resyncing = 0;
        EXPECT_TRUE (hasStart (rig.play (1)));
    }
}

TEST (DeviceHandoff, CubaseHoldsTheStartWhileTheDriverRealigns)
{
    struct Case
    {
        HostType host;
        bool holds;
    };

    const Case cases[] = {
        { HostType::SteinbergCubase10_5, true },
        { HostType::AvidProTools,      false },
        { HostType::Reaper,            false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (hostName (c.host));
        Rig rig (c.host);
        rig.stop (2);
        // Set while the host is stopped, so the realignment is already under way when the first
        // playing block comes.
        rig.block().syncStatus = SYNC_STATUS_EPISODE_STARTED;

        const auto held = rig.play (10);
        // Only Cubase waits; for the other hosts the start must appear within these blocks in
        // spite of the same driver status.
        EXPECT_EQ (hasStart (held), ! c.holds);
        EXPECT_EQ (rig.processor.holdStartForRealignment, c.holds);

        if (c.holds)
        {
            EXPECT_FALSE (hasTempoOrMeter (held));
            // The end of the realignment alone releases the start, and it goes out in the very
            // next block.
            rig.block().syncStatus = SYNC_STATUS_COMPLETED;
            EXPECT_TRUE (hasStart (rig.play (1)));
        }

        // A pass already under way is not held.
        rig.block().syncStatus = SYNC_STATUS_EPISODE_STARTED;
        // The same status that held the start before must not break a running pass, so no stop
        // word may appear for any of the hosts.
        EXPECT_EQ (countOf (rig.play (5), SyncWord::stop), 0);
        EXPECT_TRUE (rig.processor.transportPlaying);
    }
}

//==================================================================================================
TEST (DeviceHandoff, BlockThatFindsNoRoomGoesOutFirstWithTheNextBlock)
{
    constexpr int blocks = 12;

    struct Case
    {
        const char* what;
        int stalledBlock;
        // Slots left in the device ring for the stalled block, which needs 256.
        int free;
    };

    const Case cases[] = {
        { "first block of the pass, one slot short", 0, 255 },
        { "first block of the pass, ring full",      0, 0 },
        { "in the pass, one slot short",             5, 255 },
        { "in the pass, ring full",                  5, 0 },
    };

    // A run without a stall gives the exact words to compare with, so the test does not have to
    // know what they mean.
    const auto reference = []
    {
        Rig rig (HostType::UnknownHost);
        rig.play (blocks);
        return rig.stream;
    }();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig (HostType::UnknownHost);

        for (int i = 0; i < blocks; ++i)
        {
            const auto stalled = i == c.stalledBlock;
            const auto sent = rig.play (1, stalled ? std::optional<int> (c.free) : std::nullopt);
            // A block goes out whole or not at all: with 255 slots free, none of its 256 words is
            // sent. The block after it again sends 256 and not 512, so the delay of one block
            // stays.
            EXPECT_EQ (sent.size(), stalled ? 0u : 256u) << "block " << i;
        }

        // The same words in the same order, one block behind.
        ASSERT_EQ (rig.stream.size(), reference.size() - 256);
        EXPECT_TRUE (std::equal (rig.stream.begin(), rig.stream.end(), reference.begin()));
    }
}

TEST (DeviceHandoff, StoppedBlockThatFoundNoRoomLosesNothingTheUnitNeeds)
{
    // Stopped blocks are written afresh each time, so what a stalled one carried must be sent again.
    const auto none = [] (Rig&) {};

    struct Case
    {
        const char* what;
        std::function<void (Rig&)> setup, stall, after;
        // Stop words expected in the whole stream, from the first pass to the end.
        long stops;
        double tempo;
    };

    // The owed stop must arrive once, however many blocks stalled. When the host plays again
    // instead, that stop still has to come before the new start, and the final stop makes two.
    const Case cases[] = {
        { "the stop block",            none, [] (Rig& r) { r.stop (1, 0); },
                                       [] (Rig& r) { r.stop (3); }, 1, 120.0 },
        { "two stalled stop blocks",   none, [] (Rig& r) { r.stop (1, 0); r.stop (1, 0); },
                                       [] (Rig& r) { r.stop (3); }, 1, 120.0 },
        { "a new tempo while stopped", [] (Rig& r) { r.stop (2); r.bpm = 90.0; }, [] (Rig& r) { r.stop (1, 0); },
                                       [] (Rig& r) { r.stop (3); }, 1, 90.0 },
        { "the host plays again",      none, [] (Rig& r) { r.stop (1, 0); },
                                       [] (Rig& r) { r.play (3); r.stop (1); }, 2, 120.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig (HostType::UnknownHost);
        rig.play (4);
        // Runs before the size is noted, so whatever the setup sends is not mistaken for output of
        // the stalled blocks.
        c.setup (rig);

        const auto before = rig.stream.size();
        c.stall (rig);
        EXPECT_EQ (rig.stream.size(), before) << "the stalled blocks sent nothing";

        c.after (rig);
        EXPECT_EQ (countOf (rig.stream, SyncWord::stop), c.stops);
        expectWholePasses (rig.stream);

        // Decoding everything from the first word shows what a unit would be left with: stopped,
        // and at the last tempo the host gave, even if the block that first carried it was
        // stalled.
        SyncStreamDecoder decoder;
        decoder.push (std::span<const std::uint16_t> (rig.stream));
        EXPECT_FALSE (decoder.state().running);
        EXPECT_EQ (decoder.state().tempo, c.tempo);
    }
}

TEST (DeviceHandoff, HostCodeWordsGoOutOnceInTheFirstBlockThatCanCarryThem)
{
    struct Case
    {
        const char* what;
        // One-slot blocks are among them because the host code and its trailer are two words and
        // have to fit into the same block.
        std::function<void (Rig&)> before;   // blocks that cannot carry the words
        bool playing;
    };

    const Case cases[] = {
        { "right away, stopped",       [] (Rig&) {}, false },
        { "right away, playing",       [] (Rig&) {}, true },
        { "after the driver resyncs",  [] (Rig& r) { r.block().resyncing = 1; r.stop (3); r.block().resyncing = 0; }, false },
        { "after one-slot blocks",     [] (Rig& r) { r.blockSize = 1; r.stop (3); r.blockSize = 256; }, false },
        { "after a full device ring",  [] (Rig& r) { r.stop (2, 0); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig (HostType::SteinbergCubase10_5);
        rig.processor.hostCodePending = true;   // as a claim leaves it

        // The code is put into the word's other bits, so the search below matches this host's
        // exact word and not just its kind.
        const auto hostCode = static_cast<std::uint16_t> (SyncWord::hostCode | static_cast<std::uint16_t> (rig.processor.toDeviceHostCode()));

        c.before (rig);
        EXPECT_EQ (countOf (rig.stream, hostCode), 0);
        // The request has to stay open while nothing could be sent; clearing it early would lose
        // the words for good.
        EXPECT_TRUE (rig.processor.hostCodePending);

        const auto words = c.playing ? rig.play() : rig.stop();
        const auto code = std::find (words.begin(), words.end(), hostCode);
        const auto trailer = std::find (words.begin(), words.end(), SyncWord::hostCodeTrailer);
        ASSERT_NE (code, words.end());
        ASSERT_NE (trailer, words.end());
        EXPECT_LT (code, trailer);

        // In the first two slots that were empty.
        EXPECT_EQ (std::count (words.begin(), trailer, SyncWord::empty), 0);

        // Twenty more blocks give a flag that was not cleared the chance to send the words a
        // second time.
        c.playing ? rig.play (20) : rig.stop (20);
        EXPECT_EQ (countOf (rig.stream, hostCode), 1);
        EXPECT_EQ (countOf (rig.stream, SyncWord::hostCodeTrailer), 1);
        EXPECT_FALSE (rig.processor.hostCodePending);
    }
}

//==================================================================================================
TEST (DeviceHandoff, BlocksLargerThanTheDeviceRingGoOutInParts)
{
    struct Case
    {
        double rate;
        int samples;
        int slots;
    };

    // At 192 kHz four host samples make one slot, so 40000 samples are 10000 slots. Both sizes are
    // more than the device ring can take at once.
    const Case cases[] = {
        { 48000.0,  16384, 16384 },
        { 192000.0, 40000, 10000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        Rig rig (HostType::UnknownHost, c.rate, c.samples);

        const auto first = rig.play();
        // The first block fills an empty ring up to its limit and begins the pass; the rest of its
        // words have to wait in the local ring.
        ASSERT_EQ (first.size(), SHARED_RING_MAX_USED);
        EXPECT_TRUE (isStart (first.front()));

        // The device ring can never take a whole block, so the local ring's backlog grows and
        // passes restart; each block still sends what the ring has room for.
        for (int i = 1; i < 12; ++i)
            EXPECT_GE (rig.play().size(), SHARED_RING_MAX_USED - 1) << "block " << i;

        // Passes may be cut and started again under this load, but each one that was sent must
        // still be in order and without gaps.
        expectWholePasses (rig.stream);
    }
}

TEST (DeviceHandoff, DeviceRingFullTooLongEndsThePassBeforeOldAndNewWordsMix)
{
    for (const auto blockSize : { 256, 1024 })
    {
        SCOPED_TRACE (blockSize);
        Rig rig (HostType::UnknownHost, 48000.0, blockSize);
        rig.play (4);
        // The words already waiting in the local ring before the stall begins; the check below
        // adds the stalled blocks to it.
        const auto writeAhead = rig.processor.ringWriteAhead;

        // The driver takes nothing until the unsent words would be overwritten by the next block.
        auto stalled = 0;

        // The limit of 200 only keeps the loop from running forever if the flag is not raised; the
        // assertion after it then reports the failure.
        while (! rig.processor.passStopPending && stalled < 200)
        {
            EXPECT_TRUE (rig.play (1, 0).empty());
            ++stalled;
        }

        ASSERT_TRUE (rig.processor.passStopPending);
        // Each stalled block adds its full size to the words that were waiting. The two checks pin
        // the moment down from both sides: the unsent words still fit into size - 1 slots, but one
        // more block would not.
        const auto unsent = writeAhead + stalled * blockSize;
        EXPECT_GT (unsent + blockSize, SyncRing::size - 1);
        EXPECT_LE (unsent, SyncRing::size - 1) << "not before the local ring would overflow";

        const auto after = rig.play (3);
        ASSERT_GE (after.size(), 2u);
        // The old pass is closed and the new one opened in neighbouring slots, so none of the
        // unsent words can come in between.
        EXPECT_EQ (after[0], SyncWord::stop);
        EXPECT_TRUE (isStart (after[1]));

        // The host stops later: the new pass ends normally.
        rig.stop (1);
        // One stop from the overflow and one from the host, which proves that the restart did not
        // leave a further stop owed.
        EXPECT_EQ (countOf (rig.stream, SyncWord::stop), 2);
        expectWholePasses (rig.stream);
    }
}

//==================================================================================================
// A block that is no longer this session's drops the session. A stream the driver ended under
// the session is reported for the claim again, which the calibration waits for; otherwise the
// calibration ends with the session.
TEST (DeviceHandoff, BlockThatIsNotOursDropsTheSession)
{
    struct Case
    {
        const char* what;
        std::function<void (Rig&)> lose;
        bool claimedAgain;
    };

    // Only in the first case is the session still the same with its stream ended, which can be
    // claimed again. A foreign session number or a slot without a block ends the session for good.
    const Case cases[] = {
        { "stream stopped",   [] (Rig& r) { r.block().streamRunning = 0; }, true },
        { "another session",  [] (Rig& r) { r.block().sessionId = AttachedDeviceBlock::sessionId + 1; }, false },
        { "no block mapped",  [] (Rig& r) { r.processor.deviceSession = makeDeviceSessionWord (1, AttachedDeviceBlock::sessionId, 2); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig (HostType::BitwigStudio);
        rig.play (2);
        // Armed while the session is still intact, so what happens to the calibration later is due
        // to the loss alone.
        rig.processor.armCalibration();
        ASSERT_TRUE (rig.processor.isCalibrationArmed());

        c.lose (rig);
        // Read after the loss, because the last case replaces the word itself. The block must take
        // only the connected part out of it and leave the rest.
        const auto word = rig.processor.deviceSession.load();
        EXPECT_TRUE (rig.play().empty());

        EXPECT_EQ (rig.processor.deviceSession.load(), DeviceSessionWord::withoutConnected (word));
        EXPECT_EQ (rig.processor.isClaimingUnitAgain(), c.claimedAgain);
        EXPECT_EQ (rig.processor.isCalibrationArmed(), c.claimedAgain);
        // The stopped report has to appear exactly when the calibration ended with the session,
        // and must be missing when it waits for the claim.
        EXPECT_EQ (rig.processor.takeCalibrationStatus() == PluginAudioProcessor::stopped, ! c.claimedAgain);

        // The session is already dropped, so these blocks run without a unit and must neither send
        // words nor end a calibration that is still waiting.
        EXPECT_TRUE (rig.play (2).empty()) << "nothing more reaches the block";
        EXPECT_EQ (rig.processor.isCalibrationArmed(), c.claimedAgain) << "blocks without the unit while it is claimed again";
    }
}
