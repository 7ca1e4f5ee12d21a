#pragma once

#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

#include "QTavoProtocol.h"

/** "Metraxa", "Ostro II", "Kavel", or "Unknown device" for any other model. */
juce::String deviceModelName (DeviceModel model);

/** One device the chooser lists: its slot and model, and the label the unit carries (may be empty). */
struct ListedDevice
{
    int slot = 0;
    DeviceModel model = DeviceModel::none;
    juce::String label;
};

/** The tiles' captions, in the order given: the model's name and the label; units whose captions
    would read alike are numbered in that order, "Ostro II (1)", "Ostro II (2)". Unknown models
    are never numbered: nothing would tell them apart anyway. */
std::vector<juce::String> makeTileCaptions (const std::vector<ListedDevice>& devices);
