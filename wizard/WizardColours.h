#pragma once

#include <juce_graphics/juce_graphics.h>

/** The wizard's colours, shared by its page and its buttons. */
namespace WizardColours
{
inline const juce::Colour cream { 0xffece2d0 };
inline const juce::Colour bodyGrey { 0xff8f8b84 };
inline const juce::Colour amber { 0xfff0b25e };
inline const juce::Colour earlierBlue { 0xff7cc3e6 };
inline const juce::Colour errorRed { 0xffff7777 };
inline const juce::Colour darkText { 0xff111111 };

/** A button's fill as the pointer moves over it and presses it: brighter while over, and then
    darker while pressed. */
inline juce::Colour pointerShade (juce::Colour fill, float brighterWhileOver, float darkerWhilePressed,
                                  bool over, bool pressed)
{
    if (over)
        fill = fill.brighter (brighterWhileOver);
    if (pressed)
        fill = fill.darker (darkerWhilePressed);
    return fill;
}
} // namespace WizardColours
