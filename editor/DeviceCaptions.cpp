/*
 * Turns device models and labels into display names. makeTileCaptions() goes over the list twice:
 * the first pass builds and counts the plain captions, the second numbers those that occur more
 * than once. Both keep the input order, so a caption has the same index as its device.
 */
#include "DeviceCaptions.h"

#include <map>

juce::String deviceModelName (DeviceModel model)
{
    switch (model)
    {
        case DeviceModel::metraxa: return "Metraxa";
        case DeviceModel::ostroII: return "Ostro II";
        case DeviceModel::kavel:   return "Kavel";
        default:                   return "Unknown device";
    }
}

std::vector<juce::String> makeTileCaptions (const std::vector<ListedDevice>& devices)
{
    std::vector<juce::String> captions;
    std::map<juce::String, int> occurrences, numbersGiven;

    for (const auto& device : devices)
    {
        auto caption = deviceModelName (device.model);
        if (device.label.isNotEmpty())
            caption << " " << device.label;
        ++occurrences[caption];
        captions.push_back (caption);
    }

    // Numbering waits for the complete counts, or the first of two alike units would pass for
    // unique.
    for (size_t index = 0; index < devices.size(); ++index)
    {
        const auto known = devices[index].model == DeviceModel::metraxa || devices[index].model == DeviceModel::ostroII
                        || devices[index].model == DeviceModel::kavel;
        auto& caption = captions[index];
        if (known && occurrences[caption] > 1)
            caption << " (" << ++numbersGiven[caption] << ")";
    }

    return captions;
}
