/*
 * Sets up the fixed word once in its unlit colour, then swaps only the text colour, with
 * currentColour remembering the one last applied.
 */
#include "SyncLabel.h"

#include "Fonts.h"

SyncLabel::SyncLabel (juce::Colour unlitColour)
    : currentColour (unlitColour), offColour (unlitColour)
{
    setColour (textColourId, offColour);
    setFont (makeArialFont (18.0f, juce::Font::bold).withExtraKerningFactor (0.03f));
    setText ("SYNC", juce::dontSendNotification);
}

void SyncLabel::setLit (bool lit)
{
    const auto colour = lit ? onColour : offColour;
    if (colour == currentColour)
        return;

    currentColour = colour;
    setColour (textColourId, colour);
}
