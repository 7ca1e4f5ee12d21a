#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in's own window, opened through its VST3 view as a DAW opens it, as a top-level
    window on the display the host runs on. The plug-in draws into a child window of its own, so
    what the window shows is read back from the display, not drawn again. */
class EditorWindow
{
public:
    explicit EditorWindow (juce::AudioPluginInstance& plugin);
    ~EditorWindow();

    bool isOpen() const noexcept   { return editor != nullptr; }

    /** The window's top left on the screen. */
    juce::Point<int> screenPosition() const   { return editor != nullptr ? editor->getScreenPosition() : juce::Point<int>(); }

    /** Writes what the window shows on the display as a PNG file; false (with the reason on
        stderr) when it cannot. */
    bool saveScreenshot (const juce::File& file) const;

private:
    juce::AudioPluginInstance& plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
