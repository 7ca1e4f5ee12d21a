/*
 * Turns a list of plain scene records into live plug-in windows and gives tests the means to look
 * up, measure and press what is in them. The staged editor copies a scene into processor fields,
 * adds either a device list or an attached shared block, and then opens an editor on that state.
 * The free functions work on the resulting component tree by walking down from the window or up
 * from a control. State has to be in place before the editor opens, and the editor has to go
 * before the device helpers and the processor.
 */
#include "EditorStage.h"

namespace
{
// Repeats a cycle of four, so a count of 5 gives metraxa, ostroII, kavel, ostroII, metraxa, and a
// count of 0 gives an empty list.
std::vector<DeviceModel> mixedModels (int count)
{
    const DeviceModel cycle[] = { DeviceModel::metraxa, DeviceModel::ostroII, DeviceModel::kavel, DeviceModel::ostroII };
    std::vector<DeviceModel> models;
    for (int index = 0; index < count; ++index)
        models.push_back (cycle[index % 4]);
    return models;
}

juce::String modelWord (DeviceModel model)
{
    return model == DeviceModel::metraxa ? "metraxa" : (model == DeviceModel::ostroII ? "ostro" : "kavel");
}
} // namespace

std::vector<EditorScene> allEditorScenes()
{
    using View = EditorScene::View;
    // The scenes are filled by position in the order of the struct's fields, and fields left out
    // keep their defaults. The last three are all bool, so reordering them in the struct would
    // still compile but change which state a scene shows.
    std::vector<EditorScene> scenes;

    for (const auto count : { 0, 1, 4, 5, 8 })
        scenes.push_back ({ "chooser-" + juce::String (count), View::chooser, count });

    for (const auto model : { DeviceModel::metraxa, DeviceModel::ostroII, DeviceModel::kavel })
        for (const auto playing : { true, false })
            scenes.push_back ({ "home-" + modelWord (model) + (playing ? "-playing" : "-stopped"), View::home, 0, model,
                                HostType::UnknownHost, playing });

    const std::pair<HostType, const char*> hosts[] = { { HostType::Reaper, "reaper" },
                                                        { HostType::AbletonLiveGeneric, "live" },
                                                        { HostType::UnknownHost, "plain" } };
    for (const auto& [host, word] : hosts)
        for (const auto model : { DeviceModel::metraxa, DeviceModel::kavel })
            scenes.push_back ({ "settings-" + juce::String (word) + "-" + modelWord (model), View::settings, 0, model, host });

    for (const auto model : { DeviceModel::metraxa, DeviceModel::kavel })
        scenes.push_back ({ "settling-home-" + modelWord (model), View::home, 0, model, HostType::UnknownHost, false, true });
    scenes.push_back ({ "settling-settings-live", View::settings, 0, DeviceModel::ostroII, HostType::AbletonLiveGeneric, false, true });
    scenes.push_back ({ "settling-claimed-again-home-metraxa", View::home, 0, DeviceModel::metraxa, HostType::UnknownHost,
                        false, false, true });

    scenes.push_back ({ "paused-overlay", View::pausedOverlay, 0, DeviceModel::ostroII });
    scenes.push_back ({ "paused-chooser", View::pausedChooser, 2 });
    return scenes;
}

juce::Component* findControl (juce::Component& window, const juce::String& id)
{
    // Depth first: a child is compared before its own children, and its whole subtree before the
    // next sibling. The window's own ID is not compared.
    for (auto* child : window.getChildren())
    {
        if (child->getComponentID() == id)
            return child;
        if (auto* found = findControl (*child, id))
            return found;
    }
    return nullptr;
}

std::vector<juce::Component*> findControls (juce::Component& window, const juce::String& id)
{
    std::vector<juce::Component*> found;
    for (auto* child : window.getChildren())
    {
        if (child->getComponentID() == id)
            found.push_back (child);
        // The search goes on inside a child that matched, so nested controls with the same ID are
        // listed too, after the one that holds them.
        const auto inside = findControls (*child, id);
        found.insert (found.end(), inside.begin(), inside.end());
    }
    return found;
}

bool isShownIn (juce::Component& window, const juce::Component& control)
{
    // A control outside the window climbs past the top-level component to null, which must be
    // tested before isVisible. The window's own visibility is not asked.
    for (auto* c = &control; c != &window; c = c->getParentComponent())
        if (c == nullptr || ! c->isVisible())
            return false;
    return true;
}

bool isShownIn (juce::Component& window, const juce::String& id)
{
    const auto* control = findControl (window, id);
    return control != nullptr && isShownIn (window, *control);
}

juce::Rectangle<int> boundsInWindow (juce::Component& window, const juce::Component& control)
{
    return window.getLocalArea (&control, control.getLocalBounds());
}

int layerInWindow (juce::Component& window, const juce::Component& control)
{
    // The climb ends at the direct child of the window on the control's path, because only
    // siblings have a stacking order to compare.
    for (auto* c = &control; c != nullptr; c = c->getParentComponent())
        if (c->getParentComponent() == &window)
            return window.getIndexOfChildComponent (c);
    return -1;
}

std::vector<DeviceChoiceButton*> shownTiles (juce::Component& window)
{
    std::vector<DeviceChoiceButton*> tiles;
    for (auto* component : findControls (window, "deviceChoiceButton"))
        if (auto* tile = dynamic_cast<DeviceChoiceButton*> (component); tile != nullptr && isShownIn (window, *tile))
            tiles.push_back (tile);
    return tiles;
}

bool pressButton (juce::Component& window, const juce::String& id)
{
    auto* button = dynamic_cast<juce::Button*> (findControl (window, id));
    // A missing control and one that is no button both arrive here as null. An empty onClick must
    // be refused too, since calling an empty std::function throws.
    if (button == nullptr || ! button->isEnabled() || button->onClick == nullptr || ! isShownIn (window, *button))
        return false;

    button->onClick();
    return true;
}

StagedEditor::StagedEditor (const EditorScene& scene)
    : pluginProcessor (std::make_unique<PluginAudioProcessor>())
{
    using View = EditorScene::View;
    auto& p = *pluginProcessor;

    p.hostType = scene.host;
    // In seconds, so 12.5 ms, unlike the guard below, which is in milliseconds.
    p.latencyAdjustment = 0.0125;
    p.latencyGuardMs = 100;
    p.displayTempo = 120;
    p.transportPlaying = scene.playing;

    // Exactly one of the two helpers is created, so the other pointer stays null for the life of
    // the stage.
    if (scene.view == View::chooser || scene.view == View::pausedChooser)
        listedDevices = std::make_unique<ListedDevices> (p, mixedModels (scene.deviceCount));
    else
    {
        attachedDevice = std::make_unique<AttachedDeviceBlock> (p);
        p.connectedDeviceModel = scene.model;
        p.showSettingsPage = scene.view == View::settings;
    }

    if (scene.claimingAgain)
    {
        // The audio thread let go of the session whose stream the driver ended; a claim failed.
        const auto word = p.deviceSession.load();
        // This needs the attached block, so a chooser scene must not set claimingAgain. The
        // session word was read first because the recovery is told about the session as it was
        // before the connected state is taken out.
        attachedDevice->block().streamRunning = 0;
        p.deviceSession = DeviceSessionWord::withoutConnected (word);
        p.deviceManager->streamRecovery().streamEnded (word, 0);
        p.publishBottomBand (makeStreamRecoveryText ((std::int32_t) scene.model, 2),
                             PluginAudioProcessor::BottomBandDisplayModel::information);
    }

    p.blockSizeHandshakePending = scene.settling;
    p.processingPaused = scene.view == View::pausedChooser;
    p.blockSizeShrunk = scene.view == View::pausedOverlay;

    reopenEditor();
}

StagedEditor::~StagedEditor()
{
    // The editor closes while its processor still exists, and both helpers go before the processor
    // they were built on.
    closeEditor();
    attachedDevice.reset();
    listedDevices.reset();
}

void StagedEditor::reopenEditor()
{
    // Without closing first, createEditorIfNeeded would hand back the editor that is already open,
    // and the unique_ptr would be reset to the object it is about to delete.
    closeEditor();
    pluginEditor.reset (dynamic_cast<PluginAudioProcessorEditor*> (pluginProcessor->createEditorIfNeeded()));
    jassert (pluginEditor != nullptr);
}

void StagedEditor::closeEditor()
{
    // As a host closes the window: the processor lets go of the editor before it is deleted.
    if (pluginEditor != nullptr)
        pluginProcessor->editorBeingDeleted (pluginEditor.get());
    pluginEditor.reset();
}

juce::Image StagedEditor::render (float scale)
{
    // The image has the window's size times the scale, so a scale of 2 doubles both sides. An
    // editor must be open.
    return pluginEditor->createComponentSnapshot (pluginEditor->getLocalBounds(), true, scale);
}
