/*
 * Fills the strip and places the status line and the help button on it. The label and the link
 * share one rectangle and both receive the text, while show() makes just one of them visible. The
 * help address goes into helpUrl, which the button reads when clicked, so a click follows the
 * latest show() call.
 */
#include "BottomBand.h"

#include "Artwork.h"
#include "Fonts.h"
#include "PageControls.h"
#include "WindowPalette.h"

BottomBand::BottomBand()
{
    // The band itself lets clicks through, while the link and the help button still take them.
    setInterceptsMouseClicks (false, true);

    label.setFont (makeArialFont (11.5f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, WindowPalette::titleGrey);
    label.setJustificationType (juce::Justification::centredLeft);

    link.setFont (makeArialFont (11.5f, juce::Font::bold), false, juce::Justification::centredLeft);
    link.setColour (juce::HyperlinkButton::textColourId, WindowPalette::titleGrey);

    PageControls::setIconImages (helpButton, loadArtwork ("help_png"));
    helpButton.onClick = [this]
    {
        if (helpUrl.isNotEmpty())
            LinkOpener::open (juce::URL (helpUrl));
    };

    PageControls::addShown (*this, helpButton, "helpButton");
    PageControls::addShown (*this, label, "bottomBandLabel");
    PageControls::addShown (*this, link, "bottomBandLink");
}

void BottomBand::show (const juce::String& text, bool information, const juce::String& linkAddress, bool helpOffered,
                       const juce::String& helpAddress)
{
    label.setVisible (information);
    link.setVisible (! information);
    label.setText (text, juce::dontSendNotification);
    // Comparing first spares the link a repaint when the same status is shown again.
    if (link.getButtonText() != text)
    {
        link.setButtonText (text);
        link.repaint();
    }

    helpButton.setVisible (helpOffered);
    link.setLinkUrl (juce::URL (linkAddress));
    link.setColour (juce::HyperlinkButton::textColourId, WindowPalette::valueText);

    helpUrl = helpAddress;
    helpButton.setTooltip ("Any troubles?");
}

void BottomBand::paint (juce::Graphics& g)
{
    g.fillAll (WindowPalette::bottomBand);
}

void BottomBand::resized()
{
    // The text ends 47 pixels from the right edge, 22 short of the help button, which starts at
    // 25.
    label.setBounds (7, 0, PageControls::nonNegative (getWidth() - 54), height);
    link.setBounds (label.getBounds());
    helpButton.setBounds (getWidth() - 25, 6, 17, 17);
}
