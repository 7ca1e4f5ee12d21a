#include "DeviceLinkFixture.h"

#include <signal.h>

#include "editor/PluginAudioProcessorEditor.h"

namespace
{

/** The plug-in window as a host opens it, on a processor of its own. */
struct OpenWindow
{
    explicit OpenWindow (PluginAudioProcessor& p)
        : processor (p), editor (dynamic_cast<PluginAudioProcessorEditor*> (p.createEditorIfNeeded()))
    {
    }

    ~OpenWindow()
    {
        processor.editorBeingDeleted (editor.get());
    }

    bool shows (const char* id) const   { return editor->findChildWithID (id)->isVisible(); }

    juce::String message() const
    {
        auto* line = dynamic_cast<juce::Label*> (editor->findChildWithID ("statusMessageLabel"));
        return line->isVisible() ? line->getText() : juce::String();
    }

    std::vector<DeviceChoiceButton*> tiles() const
    {
        std::vector<DeviceChoiceButton*> shown;
        for (auto* component : editor->getChildren())
            if (auto* tile = dynamic_cast<DeviceChoiceButton*> (component); tile != nullptr && tile->isVisible())
                shown.push_back (tile);
        return shown;
    }

    PluginAudioProcessor& processor;
    std::unique_ptr<PluginAudioProcessorEditor> editor;
};

class EditorLinkTest : public DeviceLinkTest
{
protected:
    /** What the host's message loop and the window's timer would do next. */
    static void refresh (OpenWindow& window)
    {
        runPendingUpdate (window.processor);
        window.editor->updateConnectionState (false);
    }
};

} // namespace

TEST_F (EditorLinkTest, TheWindowClaimsFollowsUnplugAndPauseAndReportsAUnitInUse)
{
    const auto unit = plug ("ostro2,label=A");
    const auto processor = makeProcessor();
    processor->autoConnectEnabled = false;   // the user chooses, as after forgetting a device
    OpenWindow window (*processor);

    const auto refresh = [&] { EditorLinkTest::refresh (window); };

    ASSERT_TRUE (eventually ([&] { refresh(); return window.tiles().size() == 1; }));
    EXPECT_TRUE (window.shows ("selectDeviceLabel"));
    EXPECT_TRUE (eventually ([&] { refresh(); return window.tiles().front()->getCaption() == "Ostro II A"; }))
        << window.tiles().front()->getCaption();

    window.tiles().front()->onClick();
    EXPECT_TRUE (processor->getSessionInfo().connected);
    EXPECT_TRUE (window.shows ("settingsButton"));
    EXPECT_TRUE (window.shows ("banner1")) << "the Ostro II's Home page";
    EXPECT_EQ (window.message(), "");

    unplug (unit);
    EXPECT_TRUE (eventually ([&] { refresh(); return window.message() == "The device was disconnected"; }));
    EXPECT_TRUE (window.shows ("selectDeviceLabel"));

    plug ("ostro2,label=A");
    ASSERT_TRUE (eventually ([&] { refresh(); return window.tiles().size() == 1; }));
    EXPECT_EQ (window.message(), "The device was disconnected") << "until a device connects";
    window.tiles().front()->onClick();
    EXPECT_TRUE (window.shows ("settingsButton"));
    EXPECT_EQ (window.message(), "") << "a connected device takes the message away";

    // The host stops sending blocks: the processor lets the unit go and the window says why.
    const auto lastBlockMs = processor->lastProcessBlockMs.load();
    processor->runPauseWatchdog (lastBlockMs + 60000);
    refresh();
    EXPECT_EQ (window.message(), "Plugin is disabled/bypassed");
    EXPECT_FALSE (window.shows ("settingsButton"));
    ASSERT_EQ (window.tiles().size(), 1u);
    EXPECT_FALSE (window.tiles().front()->isEnabled());

    processor->runPauseWatchdog (lastBlockMs);
    refresh();
    EXPECT_TRUE (processor->getSessionInfo().connected) << "the unit is taken back";
    EXPECT_TRUE (window.shows ("settingsButton"));
    EXPECT_EQ (window.message(), "");

    // Another instance takes the unit while this window has let it go.
    dynamic_cast<juce::Button*> (window.editor->findChildWithID ("connectionButton"))->onClick();
    const auto other = makeProcessor();
    ASSERT_EQ (other->connectDeviceLocked (window.tiles().front()->getSlot()), PluginAudioProcessor::DeviceConnectResult::connected);

    window.tiles().front()->onClick();
    EXPECT_EQ (window.message(), "This device is already in use by another plugin");
    EXPECT_FALSE (processor->getSessionInfo().connected);
}

TEST_F (EditorLinkTest, AUnitAnotherProcessHoldsIsInUseUntilThatProcessEnds)
{
    plug ("kavel,label=B");
    auto owner = startClient ({ "own" });   // claims the unit's stream, as a plug-in elsewhere does
    ASSERT_EQ (owner->readLine(), "owner");

    const auto processor = makeProcessor();
    processor->autoConnectEnabled = false;
    OpenWindow window (*processor);
    ASSERT_TRUE (eventually ([&] { refresh (window); return window.tiles().size() == 1; }));

    window.tiles().front()->onClick();
    EXPECT_EQ (window.message(), "This device is already in use by another plugin");
    EXPECT_FALSE (processor->getSessionInfo().connected);
    EXPECT_TRUE (window.shows ("selectDeviceLabel"));

    owner->kill (SIGKILL);
    owner->wait();
    const BlockView view;
    const auto slot = window.tiles().front()->getSlot();
    ASSERT_TRUE (eventually ([&] { return ! view[slot].isStreamRunning(); })) << "the ended owner's stream was not released";

    window.tiles().front()->onClick();
    EXPECT_TRUE (processor->getSessionInfo().connected);
    EXPECT_EQ (window.message(), "");
    EXPECT_TRUE (window.shows ("banner2")) << "the Kavel's Home page";
}
