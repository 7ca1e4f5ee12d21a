#pragma once

#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>

/** The Latency Adjustment the plug-in keeps, in ms, read from the state it saves with a project,
    as the harness has no other way into it: nothing when the state cannot be read. */
std::optional<double> storedLatencyAdjustmentMs (juce::AudioPluginInstance& plugin);
