#include <gtest/gtest.h>

#include <optional>

#include "ScriptedPlayHead.h"
#include "EditorStage.h"
#include "VirtualChain.h"
#include "editor/PluginAudioProcessorEditor.h"

namespace
{

/** The window on the chain's processor, as a host opens it; its timer is driven by the test. */
struct ChainWindow
{
    explicit ChainWindow (PluginAudioProcessor& p)
        : processor (p), editor (dynamic_cast<PluginAudioProcessorEditor*> (p.createEditorIfNeeded()))
    {
    }

    ~ChainWindow()   { processor.editorBeingDeleted (editor.get()); }

    bool shows (const char* id) const   { return isShownIn (*editor, id); }
    juce::String tempoText() const      { return dynamic_cast<juce::Label*> (findControl (*editor, "tempoDisplay"))->getText(); }

    PluginAudioProcessor& processor;
    std::unique_ptr<PluginAudioProcessorEditor> editor;
};

/** A steady host playing on time into the chain; the window's 10-ms timer runs on the same
    virtual clock. The window says "Calibrating..." while the driver searches and shows the
    played tempo from its first refresh after the lock for as long as the blocks keep coming. */
TEST (WindowOnTheChain, ShowsCalibratingUntilTheDriverLocksAndThenThePlayedTempo)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr double bpm = 133.0;
    constexpr int songMs = 5000;
    constexpr int timerMs = 10;
    constexpr int refreshMs = 250;   // the timer's connection refresh, every 25th tick

    chain::VirtualChain chain (sampleRate, blockSize, units::UnitConfig::metraxa());
    ScriptedPlayHead playHead;
    playHead.setSampleRate (sampleRate);
    playHead.getTimeline().setTempo (0.0, bpm);
    playHead.setPlaying (true);

    ChainWindow window (chain.processor());
    double nowMs = 0.0;
    window.editor->setClock ([&nowMs] { return nowMs; });

    const double blockMs = blockSize / sampleRate * 1000.0;
    double nextBlockMs = 0.0;
    std::optional<int> lockedAtMs;
    int refreshesBeforeLock = 0;
    int refreshesShowingTempo = 0;

    for (int frame = 1; frame <= songMs; ++frame)
    {
        nowMs = frame;
        for (; nextBlockMs < nowMs; nextBlockMs += blockMs)
        {
            chain.processBlock (*playHead.getPosition(), blockSize);
            playHead.advance (blockSize);
        }
        chain.advanceFrame();

        const auto searching = chain.tracking().resyncing;
        if (! searching && ! lockedAtMs.has_value())
            lockedAtMs = frame;
        ASSERT_FALSE (searching && lockedAtMs.has_value()) << "the steady song lost its lock at " << frame << " ms";

        if (frame % timerMs != 0)
            continue;
        window.editor->timerCallback();

        if (! lockedAtMs.has_value())
        {
            refreshesBeforeLock += frame % refreshMs == 0 ? 1 : 0;
            EXPECT_TRUE (window.shows ("settlingLabel")) << frame << " ms, searching";
            EXPECT_FALSE (window.shows ("tempoDisplay")) << frame << " ms, searching";
        }
        else if (frame >= *lockedAtMs + refreshMs)
        {
            ++refreshesShowingTempo;
            ASSERT_TRUE (window.shows ("tempoDisplay")) << frame << " ms, locked at " << *lockedAtMs << " ms";
            EXPECT_FALSE (window.shows ("settlingLabel")) << frame << " ms";
            EXPECT_EQ (window.tempoText(), "133") << frame << " ms";
        }
    }

    ASSERT_TRUE (lockedAtMs.has_value()) << "the driver never locked in " << songMs << " ms";
    EXPECT_GT (refreshesBeforeLock, 0) << "the search was over before the window's first refresh";
    EXPECT_GT (refreshesShowingTempo, 100);
    EXPECT_TRUE (window.shows ("banner0")) << "the Metraxa's Home page";
}

} // namespace
