#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Prints what a loaded module says about itself: name, vendor, version, MIDI input, buses and the
    names of its programs. */
void printPluginReport (juce::AudioPluginInstance& plugin);
