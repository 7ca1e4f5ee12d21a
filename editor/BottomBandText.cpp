/*
 * Takes one of two ways: a label puts the full device name into the text whatever the kind, while
 * without one the bare model name is added only where it is missing.
 */
#include "BottomBandText.h"

#include "engine/PluginAudioProcessor.h"

juce::String withDeviceName (const juce::String& text, std::int32_t kind, const juce::String& modelName,
                             const juce::String& label)
{
    const juce::String separator = " - ";

    if (label.isNotEmpty())
    {
        const auto full = modelName + " " + label;
        // With the label "Live", "Kavel - Ready" becomes "Kavel Live - Ready".
        if (text.startsWith (modelName + separator))
            return full + separator + text.substring (modelName.length() + separator.length());
        return text.isEmpty() ? full : full + separator + text;
    }

    if (kind != PluginAudioProcessor::BottomBandDisplayModel::newPluginVersion && text.isNotEmpty()
        && ! text.containsIgnoreCase (modelName))
        return modelName + separator + text;

    return text;
}
