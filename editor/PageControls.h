#pragma once

#include <algorithm>

#include <juce_gui_basics/juce_gui_basics.h>

/** What the window's pages share to build and place their controls. */
namespace PageControls
{
/** A size the layout derives from the window's: never negative, however the host sizes it. */
inline int nonNegative (int size)   { return std::max (0, size); }

inline void setZeroBorder (juce::Label& label)   { label.setBorderSize ({ 0, 0, 0, 0 }); }

/** The information icon and the help button: dimmed at rest, full under the mouse. */
inline void setIconImages (juce::ImageButton& button, const juce::Image& image)
{
    button.setImages (false, true, true, image, 0.72f, juce::Colours::transparentBlack, image, 1.0f,
                      juce::Colours::transparentBlack, image, 1.0f, juce::Colours::transparentBlack, 0.0f);
}

/** Gives the control its component ID, named after what it is, and adds it hidden. */
inline void addHidden (juce::Component& parent, juce::Component& child, const juce::String& id)
{
    child.setComponentID (id);
    parent.addChildComponent (child);
}
/** The same, shown. */
inline void addShown (juce::Component& parent, juce::Component& child, const juce::String& id)
{
    child.setComponentID (id);
    parent.addAndMakeVisible (child);
}
} // namespace PageControls
