/*
 * Renders the plug-in window in many staged states and packs the pictures into one PNG sheet per
 * group. writeEditorSheets stages the listed scenes one after another, then adds three groups that
 * need more than a scene: tooltips, states that follow the processor, and steps of the wizard.
 * Those helpers change the processor or press buttons by hand and let the editor catch up before
 * they take a picture, so the order inside each block matters. Pictures travel as pairs of name
 * and image to composeSheet, and rendering is finished before the first file is written.
 */
#include "EditorSheet.h"

#include "EditorStage.h"
#include "SheetWriter.h"
#include "editor/TooltipLookAndFeel.h"
#include "wizard/AutoDetectWizard.h"

#include <chrono>
#include <iostream>
#include <thread>
#include <map>

namespace
{
constexpr int columns = 2;
constexpr int margin = 16;
constexpr int labelHeight = 20;

// The part of the name before the first hyphen, so "home-x" belongs to "home". A name without a
// hyphen is returned whole and forms its own group.
juce::String groupOf (const EditorScene& scene)
{
    return scene.name.upToFirstOccurrenceOf ("-", false, false);
}

/** Windows two to a row, each under its scene's name, in device pixels. */
juce::Image composeSheet (const std::vector<std::pair<juce::String, juce::Image>>& windows, float scale)
{
    // The first window sets the cell size for the whole sheet, so the list must not be empty and
    // its windows must share one size.
    const auto cellWidth = windows.front().second.getWidth();
    const auto cellHeight = windows.front().second.getHeight();
    // The windows arrive in device pixels, so the label strip and the gaps are scaled to match: at
    // scale 2 they are 40 and 32 pixels.
    const auto labelSpace = juce::roundToInt ((float) labelHeight * scale);
    const auto gap = juce::roundToInt ((float) margin * scale);
    // Rounded up, so that an odd last window still gets a row: 5 windows give (5 + 1) / 2 = 3.
    const auto rows = ((int) windows.size() + columns - 1) / columns;

    juce::Image sheet (juce::Image::RGB, gap + columns * (cellWidth + gap), gap + rows * (labelSpace + cellHeight + gap), true);
    juce::Graphics g (sheet);
    g.fillAll (Sheet::background);

    for (size_t index = 0; index < windows.size(); ++index)
    {
        // Index 3 at scale 1 is the second cell of the second row: x = 16 + (cellWidth + 16), y =
        // 16 + (20 + cellHeight + 16).
        const auto x = gap + (int) (index % columns) * (cellWidth + gap);
        const auto y = gap + (int) (index / columns) * (labelSpace + cellHeight + gap);
        g.setColour (Sheet::labelColour);
        g.setFont (Sheet::labelFont().withHeight (12.0f * scale));
        g.drawText (windows[index].first, x, y, cellWidth, labelSpace, juce::Justification::centredLeft);
        g.drawImageAt (windows[index].second, x, y + labelSpace);
        g.setColour (Sheet::guideColour);
        // One pixel larger on each side, so that the frame runs around the window and covers none
        // of its pixels.
        g.drawRect (x - 1, y + labelSpace - 1, cellWidth + 2, cellHeight + 2);
    }
    return sheet;
}
/** The Settings page with the tooltip of one control drawn where it opens, under a pointer at
    the control's centre. */
std::vector<std::pair<juce::String, juce::Image>> renderTooltips (float scale)
{
    StagedEditor stage ({ "tooltips", EditorScene::View::settings, 0, DeviceModel::metraxa, HostType::AbletonLiveGeneric });
    auto& editor = stage.editor();
    TooltipLookAndFeel look;
    std::vector<std::pair<juce::String, juce::Image>> windows;

    for (const auto* id : { "latencyInfoButton", "guardInfoButton", "latencyValueLabel", "autoDetectButton" })
    {
        // Each id must name a control in this view that has a settable tooltip; the reference cast
        // throws for a control of another kind.
        auto* control = findControl (editor, id);
        const auto tip = dynamic_cast<juce::SettableTooltipClient&> (*control).getTooltip();
        const auto bounds = look.getTooltipBounds (tip, boundsInWindow (editor, *control).getCentre(), editor.getLocalBounds());

        // Rendered again for each control, because the tooltip is painted into the window's
        // picture itself.
        auto image = stage.render (scale);
        juce::Graphics g (image);
        // The bounds are in window units. Scaling first and moving the origin second puts a
        // tooltip at (100, 50) on pixel (200, 100) at scale 2, with its text scaled as well.
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setOrigin (bounds.getPosition());
        look.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
        windows.emplace_back ("tooltip-" + juce::String (id), image);
    }
    return windows;
}

/** The window as it follows the processor: a unit found with its label, the help after no unit
    was found for three seconds, a newer plug-in version in the band, and a unit unplugged. */
std::vector<std::pair<juce::String, juce::Image>> renderLiveStates (float scale)
{
    using View = EditorScene::View;
    std::vector<std::pair<juce::String, juce::Image>> windows;

    {
        StagedEditor stage ({ "found", View::chooser, 0 });
        // Declared after the stage, so it lasts through the render and is destroyed before the
        // stage whose processor it was given.
        const ListedDevices listed (stage.processor(), std::vector<ListedDevices::Entry> { { 3, DeviceModel::ostroII, "Desk" } });
        stage.editor().updateConnectionState (false);
        windows.emplace_back ("live-unit-found", stage.render (scale));
    }
    {
        StagedEditor stage ({ "none", View::chooser, 0 });
        auto& processor = stage.processor();

        // The window asked for the newest firmware when it opened; its answer must not land
        // after the versions shown here.
        juce::String answer;
        // Polls up to 2000 times with a sleep of at least a millisecond, so about two seconds or
        // more at worst, and then goes on even without an answer.
        for (int wait = 0; wait < 2000 && ! processor.getCachedFirmwareText (2, answer); ++wait)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        {
            // Both texts are replaced under the lock for display texts, so that a reader holding
            // it sees the two versions together.
            const std::lock_guard lock (processor.displayTextLock);
            processor.latestFirmwareText[0] = std::make_shared<const juce::String> ("1.4");
            processor.latestFirmwareText[1] = std::make_shared<const juce::String> ("2.1");
        }
        // The clock is frozen three seconds ahead of now, so the help's waiting time has passed at
        // the first tick without a real wait. The lambda holds a copy of the value, so it stays
        // the same for all 25 ticks.
        const auto later = juce::Time::getMillisecondCounterHiRes() + 3000.0;
        stage.editor().setClock ([later] { return later; });
        for (int tick = 0; tick < 25; ++tick)
            stage.editor().timerCallback();
        windows.emplace_back ("live-no-devices-help", stage.render (scale));
    }
    {
        StagedEditor stage ({ "version", View::home, 0, DeviceModel::ostroII });
        stage.processor().publishBottomBand ("New Q-TAVO available: 2.3.0",
                                            PluginAudioProcessor::BottomBandDisplayModel::newPluginVersion);
        stage.editor().updateConnectionState (false);
        windows.emplace_back ("live-new-version", stage.render (scale));
    }
    {
        StagedEditor stage ({ "unplugged", View::home, 0, DeviceModel::metraxa });
        stage.processor().deviceSession = 0;
        stage.editor().updateConnectionState (false);
        windows.emplace_back ("live-disconnected", stage.render (scale));
    }
    return windows;
}
/** The wizard in the window, as the editor opens and feeds it: from Auto-detect, on play-back
    while the plug-in listens, on its result, and under the paused cover. */
std::vector<std::pair<juce::String, juce::Image>> renderWizardStates (float scale)
{
    using Processor = PluginAudioProcessor;
    std::vector<std::pair<juce::String, juce::Image>> windows;
    const auto refresh = [] (PluginAudioProcessorEditor& editor)
    {
        // The timer is ticked by hand, so that the window takes in the processor's new state
        // before the next render.
        for (int tick = 0; tick < 25; ++tick)
            editor.timerCallback();
    };
    // The wizard's animation runs on a clock held at 0 (moved only where a state says so), so that
    // a sheet does not depend on when it was drawn.
    const auto holdWizardClock = [] (PluginAudioProcessorEditor& editor, double ms)
    {
        // The wizard must already be found in the window before it is opened, since callers hold
        // its clock first. The lambda keeps its own copy of ms, so time stands still until the
        // next call.
        dynamic_cast<AutoDetectWizard&> (*findControl (editor, "wizard")).setClock ([ms] { return ms; });
    };
    const auto walkToPlayBack = [&holdWizardClock] (PluginAudioProcessorEditor& editor)
    {
        // Held before the first press, so that the wizard opens at time 0.
        holdWizardClock (editor, 0.0);
        // Opens the wizard, chooses audio and presses Next twice to arrive at play-back. The order
        // is fixed, as each press relies on the page the one before it brought up. A failed press
        // is reported and the walk goes on, so the sheet is still drawn.
        for (const auto* id : { "autoDetectButton", "wizardChoiceAudio", "wizardNext", "wizardNext" })
            if (! pressButton (editor, id))
                std::cerr << "the wizard's button " << id << " did not show\n";
    };

    {
        StagedEditor stage ({ "opened", EditorScene::View::settings, 0, DeviceModel::ostroII, HostType::SteinbergCubaseGeneric });
        holdWizardClock (stage.editor(), 0.0);
        pressButton (stage.editor(), "autoDetectButton");
        windows.emplace_back ("wizard-opened", stage.render (scale));
    }
    {
        StagedEditor stage ({ "listening", EditorScene::View::settings, 0, DeviceModel::ostroII, HostType::SteinbergCubaseGeneric });
        walkToPlayBack (stage.editor());
        // Set only after the walk, so that the wizard is already on play-back when the ticks pass
        // the listening state on.
        stage.processor().calibrationArm = Processor::calibrationListening;
        stage.processor().calibrationStatus = Processor::listening;
        refresh (stage.editor());
        windows.emplace_back ("wizard-listening", stage.render (scale));
    }
    {
        StagedEditor stage ({ "result", EditorScene::View::settings, 0, DeviceModel::ostroII, HostType::SteinbergCubaseGeneric });
        walkToPlayBack (stage.editor());
        // The adjustment and both calibration fields are set before the first tick, so no tick
        // meets a stored result without its value. The clock still stands at 0 while the result
        // comes in, which makes 5000 below the time since it appeared.
        stage.processor().latencyAdjustment = -0.0231;
        stage.processor().calibrationArm = Processor::calibrationOff;
        stage.processor().calibrationStatus = Processor::resultStored;
        refresh (stage.editor());
        // The result's picture plays in once: shown when it has.
        holdWizardClock (stage.editor(), 5000.0);
        windows.emplace_back ("wizard-result", stage.render (scale));
        // The same stage is used once more, so this picture shows what the window looks like after
        // Next on the result.
        pressButton (stage.editor(), "wizardNext");
        windows.emplace_back ("wizard-done-closes-it", stage.render (scale));
    }
    {
        StagedEditor stage ({ "paused", EditorScene::View::settings, 0, DeviceModel::ostroII, HostType::SteinbergCubaseGeneric });
        walkToPlayBack (stage.editor());
        stage.processor().blockSizeShrunk = true;
        refresh (stage.editor());
        windows.emplace_back ("wizard-paused", stage.render (scale));
    }
    return windows;
}
} // namespace

bool writeEditorSheets (const juce::File& folder, float scale)
{
    std::map<juce::String, std::vector<std::pair<juce::String, juce::Image>>> groups;
    // The map sorts groups by name; this list keeps the order in which they first appear, and the
    // sheets are written in that order. Scenes of one group need not stand next to each other.
    std::vector<juce::String> order;

    for (const auto& scene : allEditorScenes())
    {
        const auto group = groupOf (scene);
        if (groups.find (group) == groups.end())
            order.push_back (group);

        // A new stage per scene, gone at the end of the pass, so that no state carries over into
        // the next picture.
        StagedEditor stage (scene);
        groups[group].emplace_back (scene.name, stage.render (scale));
    }
    // These three names must not be groups of the scene list: the assignments would replace the
    // scenes' pictures, and the name would stand in the order twice.
    order.push_back ("tooltips");
    groups["tooltips"] = renderTooltips (scale);
    order.push_back ("live");
    groups["live"] = renderLiveStates (scale);
    order.push_back ("wizard");
    groups["wizard"] = renderWizardStates (scale);

    for (const auto& group : order)
    {
        // The scale is part of the name, so that runs at different scales do not overwrite each
        // other's sheets.
        const auto file = folder.getChildFile ("editor-" + group + "@" + juce::String (scale) + "x.png");
        // The first failure ends the run; sheets written before it stay in the folder.
        if (! Sheet::writePng (composeSheet (groups[group], scale), file))
            return false;
        std::cout << file.getFullPathName() << '\n';
    }
    return true;
}
