#pragma once

#include <memory>
#include <vector>

#include "AttachedDeviceBlock.h"
#include "ListedDevices.h"
#include "editor/PluginAudioProcessorEditor.h"
#include "engine/PluginAudioProcessor.h"

/** One state of the plug-in window, as the processor would show it to a new editor. */
struct EditorScene
{
    enum class View { chooser, home, settings, pausedOverlay, pausedChooser };

    juce::String name;
    View view = View::chooser;
    int deviceCount = 0;                       // devices listed for the chooser
    DeviceModel model = DeviceModel::metraxa;  // the connected model
    HostType host = HostType::UnknownHost;
    bool playing = false;
    bool settling = false;                     // the stream is still settling after the connect
    bool claimingAgain = false;                // the driver ended the stream; the processor claims it again
};

/** Every view the window has, with the device counts, models and host families that change
    its layout. */
std::vector<EditorScene> allEditorScenes();

/** The control with the component ID anywhere inside the window (the wizard's buttons sit inside
    the wizard), or null. */
juce::Component* findControl (juce::Component& window, const juce::String& id);

/** Every control with the component ID inside the window, in the order they were added (the
    chooser's tiles share one ID). */
std::vector<juce::Component*> findControls (juce::Component& window, const juce::String& id);

/** The control is shown in the window: it and every component that holds it are visible. A window
    outside a desktop is never "showing" to the framework, so this stops at the window. */
bool isShownIn (juce::Component& window, const juce::Component& control);

/** The control with the component ID is shown in the window; false when there is none. */
bool isShownIn (juce::Component& window, const juce::String& id);

/** Where the control lies in the window's own coordinates, however deep it sits. */
juce::Rectangle<int> boundsInWindow (juce::Component& window, const juce::Component& control);

/** The stacking place among the window's own children of the one that holds the control: a
    larger number lies above. -1 when the control is not in the window. */
int layerInWindow (juce::Component& window, const juce::Component& control);

/** The chooser's tiles shown in the window, in order. */
std::vector<DeviceChoiceButton*> shownTiles (juce::Component& window);

/** Clicks a button by its component ID as a user could: only when it is showing and enabled. The
    click's own handler runs at once, without the message loop. False when no such button shows. */
bool pressButton (juce::Component& window, const juce::String& id);

/** A processor put into a scene's state with no host and no driver, and an editor opened on it.
    The processor's message-thread timer never runs here, so the state stays as set. */
class StagedEditor
{
public:
    explicit StagedEditor (const EditorScene& scene);
    ~StagedEditor();

    PluginAudioProcessor& processor() noexcept             { return *pluginProcessor; }
    PluginAudioProcessorEditor& editor() noexcept          { return *pluginEditor; }

    /** Opens a new editor on the same processor, closing the current one. */
    void reopenEditor();
    void closeEditor();

    /** The whole window drawn by the software renderer at a display scale. */
    juce::Image render (float scale);

private:
    std::unique_ptr<PluginAudioProcessor> pluginProcessor;
    std::unique_ptr<ListedDevices> listedDevices;
    std::unique_ptr<AttachedDeviceBlock> attachedDevice;
    std::unique_ptr<PluginAudioProcessorEditor> pluginEditor;
};
