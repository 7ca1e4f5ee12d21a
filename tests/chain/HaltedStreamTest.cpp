#include <gtest/gtest.h>

#include <cmath>

#include "VirtualChain.h"

namespace
{

using Kind = SyncStreamDecoder::Event::Kind;

/** A steady host playing into the chain in virtual time: the blocks fall due on the host's
    clock, the frames on the bus's. */
class SteadyHost
{
public:
    SteadyHost() : chain (sampleRate, blockSize, units::UnitConfig::metraxa()) {}

    /** Runs until the condition holds or the limit (virtual ms) has passed; false then. */
    template <typename Condition>
    bool playUntil (Condition condition, double limitMs)
    {
        for (double ran = 0.0; ran < limitMs; ran += 1.0)
        {
            if (condition())
                return true;
            playFor (1.0);
        }
        return condition();
    }

    void playFor (double ms)
    {
        for (double ran = 0.0; ran < ms; ran += 1.0)
        {
            chain.advanceFrame();

            while (static_cast<double> (samples) / sampleRate * 1000.0 <= static_cast<double> (chain.frame()))
                processBlock();
        }
    }

    double nowMs() const noexcept   { return static_cast<double> (chain.frame()); }

    const units::StreamSink& unit() const   { return *chain.sinks().back(); }

    chain::VirtualChain chain;

private:
    void processBlock()
    {
        juce::AudioPlayHead::PositionInfo position;
        const auto ppq = static_cast<double> (samples) / sampleRate * 2.0;   // 120 bpm
        position.setIsPlaying (true);
        position.setBpm (120.0);
        position.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        position.setPpqPosition (ppq);
        position.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        position.setTimeInSamples (samples);
        chain.processBlock (position, blockSize);
        samples += blockSize;
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;
    std::int64_t samples = 0;
};

/** The unit's stream endpoint halts under a playing host: the driver ends the stream, the
    processor lets go of the session and owes the cut pass its stop. Claimed again once the halt
    is cleared, the unit hears that stop, then a new pass, and plays on. */
TEST (HaltedStream, AClaimAfterTheHaltEndsTheCutPassAndStartsANewOne)
{
    SteadyHost host;
    auto& processor = host.chain.processor();
    ASSERT_TRUE (host.playUntil ([&] { return host.unit().tickCount() > 0; }, 10000.0)) << "the driver locked";
    host.playFor (500.0);

    host.chain.haltStreamEndpoint (true);
    ASSERT_TRUE (host.playUntil ([&] { return ! processor.getSessionInfo().connected; }, 100.0)) << "the ended stream was noticed";
    EXPECT_TRUE (processor.isClaimingUnitAgain()) << "the ending was reported for a claim";
    processor.deviceManager->streamRecovery().abandon();   // the chain claims the unit again itself
    EXPECT_TRUE (processor.passStopPending);
    const auto ticksBefore = host.unit().tickCount();
    const auto eventsBefore = host.unit().events().size();
    EXPECT_TRUE (host.unit().followed().running) << "the cut unit runs on until it hears otherwise";
    host.playFor (1000.0);
    EXPECT_EQ (host.unit().tickCount(), ticksBefore);

    host.chain.haltStreamEndpoint (false);
    host.chain.claimAgain();
    const auto claimedAt = host.nowMs();
    ASSERT_TRUE (host.playUntil ([&] { return host.unit().tickCount() > ticksBefore; }, 10000.0)) << "the unit plays again";
    std::cout << "the unit played again " << host.nowMs() - claimedAt << " ms after the claim" << std::endl;

    // What the unit heard since the halt: the stop before the new pass's start, before its ticks.
    std::vector<Kind> heard;
    const auto events = host.unit().events();
    for (auto i = eventsBefore; i < events.size(); ++i)
        if (events[i].kind == Kind::start || events[i].kind == Kind::stop || (events[i].kind == Kind::tick && (heard.empty() || heard.back() != Kind::tick)))
            heard.push_back (events[i].kind);
    EXPECT_EQ (heard, (std::vector<Kind> { Kind::stop, Kind::start, Kind::tick }));
    EXPECT_FALSE (processor.passStopPending);
}

} // namespace
