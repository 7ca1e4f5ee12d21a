/*
 * Words the lines about device firmware and stream recovery, and publishes the bottom band to its
 * readers. Each published line is an immutable record that replaces the previous one under
 * displayTextLock, so a reader gets text and kind that belong together. Once a new plug-in version
 * is announced, lines of another kind are turned away.
 */
#include "PluginAudioProcessor.h"

#include "VersionCheck.h"

namespace
{
    juce::String modelName (std::int32_t model)
    {
        switch (model)
        {
            case (std::int32_t) DeviceModel::metraxa: return "Metraxa";
            case (std::int32_t) DeviceModel::ostroII: return "Ostro II";
            case (std::int32_t) DeviceModel::kavel:   return "Kavel";
            default:                                  return "Unknown device";
        }
    }

    // The Kavel calls its firmware "Kvr".
    juce::String firmwareName (std::int32_t model)
    {
        return model == (std::int32_t) DeviceModel::kavel ? "Kvr" : "FW";
    }

    // Holds only while the known models are numbered from metraxa up to kavel; one numbered
    // outside that range gets the shorter update text.
    bool isKnownModel (std::int32_t model)
    {
        return model >= (std::int32_t) DeviceModel::metraxa && model <= (std::int32_t) DeviceModel::kavel;
    }

    using Kind = PluginAudioProcessor::BottomBandDisplayModel::Kind;
}

juce::String makeFirmwareText (std::int32_t model, const VersionNumber& version)
{
    return modelName (model) + " - " + firmwareName (model) + " " + version.toString (false);
}

juce::String makeStreamRecoveryText (std::int32_t model, int seconds)
{
    return modelName (model) + " - stream ended, claiming it again in " + juce::String (seconds) + " s";
}

juce::String makeFirmwareUpdateText (std::int32_t model, const VersionNumber& latest, const VersionNumber& current)
{
    // For an unknown model the current version is left out and the firmware is simply called FW.
    if (! isKnownModel (model))
        return modelName (model) + " - new FW available: " + latest.toString (false);

    return modelName (model) + " - new " + firmwareName (model) + " " + latest.toString (false)
         + " available (current: " + current.toString (false) + ")";
}

void PluginAudioProcessor::updateBottomBand (bool connected, DeviceModel model, std::uint32_t firmwareWord)
{
    // The plug-in update notice stays for the life of the processor.
    if (updateAvailable.load())
        return;

    // A firmware word of 0 counts as no version, so even a connected device then shows the
    // plug-in's own version.
    const auto text = (connected && firmwareWord != 0)
                        ? makeFirmwareText ((std::int32_t) model, VersionNumber::fromFirmwareWord (firmwareWord))
                        : juce::String ("Q-TAVO version ") + JucePlugin_VersionString;

    publishBottomBand (text, Kind::information);
}

void PluginAudioProcessor::publishBottomBand (const juce::String& text, std::int32_t kind)
{
    // The record is built before the lock is taken, which keeps the allocation out of the locked
    // section.
    auto record = std::make_shared<const BottomBandDisplayModel> (BottomBandDisplayModel { text, kind });
    const std::lock_guard lock (displayTextLock);

    // A connect on the message thread may have checked updateAvailable just before the update
    // thread published its notice: no other line ever replaces it.
    if (kind != Kind::newPluginVersion && bottomBand != nullptr && bottomBand->kind == Kind::newPluginVersion)
        return;

    // After the swap `record` holds the old line. It was declared before the lock, so it is
    // released after the unlock, and a reader with its own pointer keeps the old line alive.
    bottomBand.swap (record);
}

bool PluginAudioProcessor::getBottomBand (juce::String& text, std::int32_t& kind) const
{
    // One pointer serves both fields; two separate fetches could pair the text of one line with
    // the kind of another.
    const auto record = getBottomBand();

    // Until a first line is published, the caller's text and kind stay untouched.
    if (record == nullptr)
        return false;

    text = record->text;
    kind = record->kind;
    return true;
}

std::shared_ptr<const PluginAudioProcessor::BottomBandDisplayModel> PluginAudioProcessor::getBottomBand() const
{
    const std::lock_guard lock (displayTextLock);
    return bottomBand;
}
