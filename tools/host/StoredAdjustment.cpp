#include "StoredAdjustment.h"

#include "engine/ProcessorState.h"

std::optional<double> storedLatencyAdjustmentMs (juce::AudioPluginInstance& plugin)
{
    // The framework's hosting keeps a VST3 state as the component's bytes in base 64 inside its
    // own XML.
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    const auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;

    juce::MemoryBlock bytes;
    if (component == nullptr || ! bytes.fromBase64Encoding (component->getAllSubText()))
        return std::nullopt;

    return ProcessorState::read (bytes.getData(), bytes.getSize()).latencyAdjustment * 1000.0;
}
