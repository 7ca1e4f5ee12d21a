#include "PluginAudioProcessor.h"

namespace
{
    juce::String makeFirmwareText (DeviceModel model, std::uint32_t firmwareWord)
    {
        const auto version = juce::String (firmwareWord & 0xFFFF) + "." + juce::String (firmwareWord >> 16);

        switch (model)
        {
            case DeviceModel::metraxa: return "Metraxa - FW " + version;
            case DeviceModel::ostroII: return "Ostro II - FW " + version;
            case DeviceModel::kavel:   return "Kavel - Kvr " + version;
            case DeviceModel::none:    break;
        }

        return "Unknown device - FW " + version;
    }
}

void PluginAudioProcessor::updateBottomBand (bool connected, DeviceModel model, std::uint32_t firmwareWord)
{
    // The plug-in update notice stays for the life of the processor.
    if (updateAvailable.load())
        return;

    auto text = (connected && firmwareWord != 0) ? makeFirmwareText (model, firmwareWord)
                                                 : juce::String ("Q-TAVO version ") + JucePlugin_VersionString;

    bottomBand.store (std::make_shared<const BottomBandDisplayModel> (BottomBandDisplayModel { std::move (text),
                                                                                               BottomBandDisplayModel::information }));
}

std::shared_ptr<const PluginAudioProcessor::BottomBandDisplayModel> PluginAudioProcessor::getBottomBand() const
{
    return bottomBand.load();
}
