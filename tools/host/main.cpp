/*
 * Loads one VST3 plug-in and plays a transport script through it from the command line. The
 * arguments become an Options, the script is parsed into steps, and only then is the plug-in
 * loaded, reported on and, on request, given a saved state, a tick recorder and a window.
 * ScriptPlayer borrows all of these for the run, so main keeps them as locals that outlive it. The
 * exit code is 2 for a bad command line, 1 for a later failure and 0 otherwise.
 */
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include <juce_audio_processors/juce_audio_processors.h>

#include "DefaultArrangement.h"
#include "EditorWindow.h"
#include "PluginReport.h"
#include "ScriptPlayer.h"
#include "TransportScript.h"
#include "WizardClicks.h"

namespace
{
    // Long enough for the window's first paint on a loaded machine.
    constexpr int firstPaintMs = 300;

    // The default latency quoted here is the initial value in Options; change the two together.
    constexpr auto usage =
        "usage: qtavo-host --plugin PATH [--state FILE] [--script FILE] [--realtime|--fast] [--ticks FILE] [--info-only]\n"
        "                  [--output-latency BLOCKS] [--editor] [--editor-screenshot FILE]\n"
        "  --plugin PATH   the .vst3 module to load\n"
        "  --state FILE    restore this saved state into the plug-in before playing, as a host\n"
        "                  does when it opens a project\n"
        "  --script FILE   the transport script to play (default: the built-in arrangement)\n"
        "  --realtime      pace blocks at the audio rate throughout, whatever the script says\n"
        "  --fast          process blocks as fast as possible throughout\n"
        "                  (with neither, pacing starts in real time and follows 'realtime' lines)\n"
        "  --ticks FILE    record when each tick was played, for qtavo-devctl to compare with a unit\n"
        "  --output-latency BLOCKS\n"
        "                  how long the host's audio takes from a processed block to the ear, in blocks\n"
        "                  (default 2): for takes of the unit's clicks and the tick record\n"
        "  --info-only     report the module and its latency after one prepare, play nothing\n"
        "  --editor        open the plug-in's window while the script plays (needs a display)\n"
        "  --editor-screenshot FILE\n"
        "                  open the window and save what it shows at the script's last block, as PNG";

    struct Options
    {
        juce::File plugin;
        std::optional<juce::File> script;
        std::optional<juce::File> state;
        std::optional<juce::File> ticks;
        // Empty leaves the pacing to the script; true or false overrides it throughout. When both
        // flags are given, the last one wins.
        std::optional<bool> forcedRealtime;
        // Fractions are accepted. At 48000 Hz and 256-sample blocks, 2 blocks are 512 samples,
        // about 10.7 ms.
        double outputLatencyBlocks = 2.0;
        bool infoOnly = false;
        bool editor = false;
        std::optional<juce::File> screenshot;
    };

    // Gives nothing for an unknown argument, and also for an option that lacks its value: hasValue
    // is then false, so the argument falls through to the last branch. Paths are resolved against
    // the working directory, while absolute ones are kept as they are.
    std::optional<Options> parseCommandLine (int argc, char* argv[])
    {
        Options options;

        for (int i = 1; i < argc; ++i)
        {
            const std::string argument (argv[i]);
            const auto hasValue = i + 1 < argc;

            if (argument == "--plugin" && hasValue)
                options.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
            else if (argument == "--state" && hasValue)
                options.state = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
            else if (argument == "--script" && hasValue)
                options.script = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
            else if (argument == "--ticks" && hasValue)
                options.ticks = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
            else if (argument == "--realtime" || argument == "--fast")
                options.forcedRealtime = argument == "--realtime";
            else if (argument == "--output-latency" && hasValue)
            {
                char* end = nullptr;
                options.outputLatencyBlocks = std::strtod (argv[++i], &end);
                // Text left over after the number is refused, such as "2x". The range test is
                // written as a negation so that "nan" fails too, as every comparison with NaN is
                // false.
                if (*end != '\0' || ! (options.outputLatencyBlocks >= 0.0 && options.outputLatencyBlocks <= 64.0))
                    return std::nullopt;
            }
            else if (argument == "--info-only")
                options.infoOnly = true;
            else if (argument == "--editor")
                options.editor = true;
            else if (argument == "--editor-screenshot" && hasValue)
            {
                // A screenshot needs a window, and takeScreenshot dereferences it without
                // checking, so this option has to turn the editor on as well.
                options.editor = true;
                options.screenshot = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
            }
            else
                return std::nullopt;
        }

        if (options.plugin == juce::File())
            return std::nullopt;

        return options;
    }

    juce::String scriptName (const Options& options)
    {
        return options.script.has_value() ? options.script->getFullPathName() : juce::String ("built-in arrangement");
    }

    // An empty list is a success with nothing to play, whereas nullopt means the reason has
    // already been printed. With --info-only the script is neither read nor checked. Otherwise
    // every faulty line is reported before giving up, so one run shows them all.
    std::optional<std::vector<TransportScript::Step>> loadScript (const Options& options)
    {
        if (options.infoOnly)
            return std::vector<TransportScript::Step>();

        if (options.script.has_value() && ! options.script->existsAsFile())
        {
            std::cerr << "cannot read script " << options.script->getFullPathName() << std::endl;
            return std::nullopt;
        }

        const auto text = options.script.has_value() ? options.script->loadFileAsString().toStdString()
                                                     : std::string (defaultArrangement());
        auto parsed = TransportScript::parse (text);

        for (const auto& error : parsed.errors)
            std::cerr << scriptName (options) << ": " << error.describe() << std::endl;

        if (! parsed.succeeded())
            return std::nullopt;

        // The steps are a member of a local, which a plain return would copy; the explicit move
        // avoids that.
        return std::move (parsed.steps);
    }

    /** Hands the plug-in's own state bytes to its component, as a VST3 host restores a project.
        The framework's hosting keeps a VST3 state as the component's bytes in base 64 inside its
        own XML, so the bytes go in that way. */
    void restoreComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& componentState)
    {
        // JUCE finds the component's state by the child's name, "IComponent", so that spelling
        // matters. toBase64Encoding writes JUCE's own form, with the byte count in front, which
        // its decoder expects; standard base64 would not do.
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());

        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (state, hostState);
        plugin.setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
    }

    // Creates the first plug-in the module describes, ignoring further ones. On failure it returns
    // null with the reason in error. The format manager owns the format added to it and is gone on
    // return; the instance lives on without it.
    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& file, juce::String& error)
    {
        juce::AudioPluginFormatManager formats;
        formats.addFormat (new juce::VST3PluginFormat());

        juce::OwnedArray<juce::PluginDescription> descriptions;
        formats.getFormat (0)->findAllTypesForFile (descriptions, file.getFullPathName());

        if (descriptions.isEmpty())
        {
            error = "no VST3 plug-in found in " + file.getFullPathName();
            return nullptr;
        }

        return formats.createPluginInstance (*descriptions.getFirst(), 48000.0, 512, error);
    }
}

int main (int argc, char* argv[])
{
    const auto options = parseCommandLine (argc, argv);

    if (! options.has_value())
    {
        std::cerr << usage << std::endl;
        return 2;
    }

    // Done before JUCE starts and the plug-in loads, so a mistake in the script fails at once.
    const auto steps = loadScript (*options);

    if (! steps.has_value())
        return 1;

    // Sets up JUCE's message thread for the plug-in and its window. Locals are destroyed in
    // reverse order, so it must stay declared ahead of both to outlive them.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::String error;
    auto plugin = loadPlugin (options->plugin, error);

    if (plugin == nullptr)
    {
        std::cerr << "cannot load " << options->plugin.getFullPathName() << ": " << error << std::endl;
        return 1;
    }

    printPluginReport (*plugin);

    if (options->state.has_value())
    {
        juce::MemoryBlock state;

        if (! options->state->loadFileAsData (state))
        {
            std::cerr << "cannot read state " << options->state->getFullPathName() << std::endl;
            return 1;
        }

        // Comes after the report, which therefore describes the plug-in before the restore, and
        // ahead of the window and the first block.
        restoreComponentState (*plugin, state);
        std::cout << "state: " << state.getSize() << " bytes restored" << std::endl;
    }

    std::optional<TickRecorder> ticks;

    if (options->ticks.has_value())
    {
        ticks.emplace (options->ticks->getFullPathName().toStdString());

        // Checked before playing, so that a path that cannot be written does not cost a whole run.
        if (! ticks->isOpen())
        {
            std::cerr << "cannot write " << options->ticks->getFullPathName() << std::endl;
            return 1;
        }
    }

    // Declared after the plug-in so that it is destroyed first: a JUCE editor has to be deleted
    // before its processor.
    std::optional<EditorWindow> window;

    if (options->editor)
    {
        window.emplace (*plugin);

        if (! window->isOpen())
        {
            std::cerr << "the plug-in opened no window" << std::endl;
            return 1;
        }
    }

    // Taken at the last block: once the blocks stop, the plug-in soon shows the stream starting
    // over and then a host that has stopped (bypassed), not the state the script played into.
    // The window has painted meanwhile, as the message loop runs while the blocks play; with no
    // block to play, the loop has not run yet and the window is given the time to paint.
    bool screenshotSaved = true;
    // Reports through screenshotSaved, captured by reference, which stays true when no screenshot
    // was asked for.
    const auto takeScreenshot = [&]
    {
        if (! options->screenshot.has_value())
            return;
        if (steps->empty())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (firstPaintMs);
        screenshotSaved = window->saveScreenshot (*options->screenshot);
    };

    // The recorder is passed as a plain pointer, null without --ticks, and remains owned by the
    // optional above.
    ScriptPlayer player (*plugin, options->forcedRealtime, ticks ? &*ticks : nullptr, options->outputLatencyBlocks);

    // Set only when there is a window to click in. The driver asks for the window's position on
    // each call, so clicks still land after the window has moved.
    if (window.has_value())
        player.setWizardDriver ([&window] (TransportScript::WizardAction action, TransportScript::TakeSource source)
        {
            const auto pump = [] (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); };
            return WizardClicks (window->screenPosition(), pump).perform (action, source);
        });

    // Called for an empty list as well, as with --info-only.
    const auto result = player.run (*steps, takeScreenshot);

    if (result.failed())
    {
        std::cerr << scriptName (*options) << ": " << result.getErrorMessage() << std::endl;
        return 1;
    }

    // A screenshot that could not be saved fails the run even though the script played to its end.
    return screenshotSaved ? 0 : 1;
}
