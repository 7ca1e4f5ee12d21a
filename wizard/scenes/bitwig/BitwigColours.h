#pragma once

#include <juce_graphics/juce_graphics.h>

namespace AutoDetect::BitwigColours
{
/** The colours that recur across Bitwig Studio's arranger and its device panel. */
inline const juce::Colour button { 0xff737373 };
inline const juce::Colour outline { 0xff3a3a3a };
inline const juce::Colour display { 0xff1d1d1d };
inline const juce::Colour accent { 0xfffc8931 };
inline const juce::Colour icon { 0xffd0d0d0 };
} // namespace AutoDetect::BitwigColours
