#pragma once

#include <juce_graphics/juce_graphics.h>

namespace AutoDetect::AbletonColours
{
/** The colours that recur across Ableton Live's arrangement and its device and routing views. */
inline const juce::Colour panel { 0xff262626 };
inline const juce::Colour box { 0xff1f1f1f };
inline const juce::Colour lightText { 0xffd7d7d7 };
inline const juce::Colour darkText { 0xff1a1a1a };
inline const juce::Colour accent { 0xfffead54 };
inline const juce::Colour recordRed { 0xffff564a };
/** The arrangement's transport icons at rest, and the brighter icons of a device's title bar. */
inline const juce::Colour transportIconGrey { 0xffb5b5b5 };
inline const juce::Colour deviceIconGrey { 0xffd0d0d0 };
} // namespace AutoDetect::AbletonColours
