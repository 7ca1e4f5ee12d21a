/*
 * Builds the connected unit's page once, with its controls hidden, and then changes only their
 * look, place, visibility and values. setModel stores the model and applies its fonts, colours and
 * places; show and resized read that stored model, so setModel has to come before show when a unit
 * changes. showTransport feeds the tempo and play state in separately, whether or not the controls
 * it touches are visible.
 */
#include "HomePage.h"

#include "Artwork.h"
#include "Fonts.h"
#include "PageControls.h"
#include "WindowPalette.h"

namespace
{
/** The places of the controls that move with the model: the Metraxa's panel sits 10 pixels left of
    the Ostro II's, and the Kavel's display sits low beside its curve. Any other model takes the
    Ostro II's. */
struct HomePlaces
{
    juce::Rectangle<int> tempo, settling, settlingHelp;
};

HomePlaces homePlacesFor (DeviceModel model)
{
    // Compared with the last case only x changes: the tempo starts at 73 rather than 83, and the
    // settling text at 35 rather than 45.
    if (model == DeviceModel::metraxa)
        return { { 73, 100, 232, 108 }, { 35, 100, 305, 110 }, { 177, 171, 122, 18 } };
    if (model == DeviceModel::kavel)
        return { { 144, 184, 180, 56 }, { 100, 174, 250, 68 }, { 195, 220, 122, 18 } };
    return { { 83, 100, 232, 108 }, { 45, 100, 305, 110 }, { 187, 171, 122, 18 } };
}
} // namespace

HomePage::HomePage (int initialTempo)
    : runningLed (loadArtwork ("locked_png"), WindowPalette::ledOrange, WindowPalette::ledGrey),
      syncLabel (WindowPalette::dimGrey),
      tempoDisplay (initialTempo)
{
    // The page's own empty area lets clicks through to whatever lies behind it, while its links
    // still receive theirs.
    setInterceptsMouseClicks (false, true);

    const char* bannerNames[] = { "metraxabanner_png", "ostroiibanner_png", "kavelwordmark_png" };
    // The order of the names matters: show() compares a banner's index with the model's number,
    // and resized() places banners by index.
    for (size_t index = 0; index < banners.size(); ++index)
    {
        banners[index].setImage (loadArtwork (bannerNames[index]));
        banners[index].setInterceptsMouseClicks (false, false);
        PageControls::addHidden (*this, banners[index], "banner" + juce::String ((int) index));
    }

    curveArtwork.setImage (loadArtwork ("kavelcurve_png"));
    curveArtwork.setInterceptsMouseClicks (false, false);
    PageControls::addHidden (*this, curveArtwork, "curveArtwork");

    playImage = loadArtwork ("kavelplay_png");
    stopImage = loadArtwork ("kavelstop_png");
    // Starts on the stop picture, which stays until showTransport first reports playing.
    transportIcon.setImage (stopImage);

    PageControls::addHidden (*this, runningLed, "runningLed");
    PageControls::addHidden (*this, syncLabel, "syncLabel");
    PageControls::addHidden (*this, transportIcon, "transportIcon");
    PageControls::addHidden (*this, tempoDisplay, "tempoDisplay");

    settlingLabel.setText ("Calibrating...", juce::dontSendNotification);
    settlingLabel.setColour (juce::Label::textColourId, WindowPalette::cream);
    settlingLabel.setJustificationType (juce::Justification::centred);
    PageControls::addHidden (*this, settlingLabel, "settlingLabel");

    // Both links are added after settlingLabel because they lie over its box and must be in front
    // to be drawn and clicked: for the Metraxa the label covers y 100 to 210 and the links 171 to
    // 207.
    settlingHelpLink.setButtonText ("taking too long?");
    settlingHelpLink.setFont (makeArialFont (13.0f), false, juce::Justification::centredRight);
    settlingHelpLink.setColour (juce::HyperlinkButton::textColourId, WindowPalette::valueText);
    restartSettlingLink.setButtonText ("restart calibration");
    // This link is given no URL, so a click opens nothing and only runs the callback, if one is
    // set.
    restartSettlingLink.onClick = [this] { if (onRestartSettling != nullptr) onRestartSettling(); };
    PageControls::addHidden (*this, settlingHelpLink, "settlingHelpLink");
    PageControls::addHidden (*this, restartSettlingLink, "restartSettlingLink");
}

void HomePage::setModel (DeviceModel newModel, const juce::String& settlingHelpAddress)
{
    model = newModel;
    tempoDisplay.setStyle ((int) model);

    const auto kavel = model == DeviceModel::kavel;
    const auto textColour = kavel ? WindowPalette::cream : WindowPalette::valueText;
    settlingLabel.setFont (kavel ? makeSemiBoldFont (25.0f) : makeArialFont (25.0f));
    settlingLabel.setColour (juce::Label::textColourId, textColour);

    for (auto* link : std::initializer_list<juce::HyperlinkButton*> { &settlingHelpLink, &restartSettlingLink })
    {
        link->setFont (kavel ? makeSemiBoldFont (13.0f) : makeArialFont (13.0f), false, juce::Justification::centredRight);
        link->setColour (juce::HyperlinkButton::textColourId, textColour);
    }

    settlingHelpLink.setLinkUrl (juce::URL (settlingHelpAddress));
    // The places depend on the model, but a new model leaves the page's size alone, so JUCE would
    // not call resized() by itself.
    resized();
}

void HomePage::show (bool settling)
{
    // A model whose number matches no index shows no banner at all.
    for (size_t index = 0; index < banners.size(); ++index)
        banners[index].setVisible ((size_t) model == index);

    // The tempo and the settling text share the same part of the page, so exactly one of them is
    // visible.
    tempoDisplay.setVisible (! settling);
    settlingLabel.setVisible (settling);
    runningLed.setVisible (model == DeviceModel::metraxa);
    syncLabel.setVisible (model == DeviceModel::ostroII);
    transportIcon.setVisible (model == DeviceModel::kavel);
    curveArtwork.setVisible (model == DeviceModel::kavel);
}

void HomePage::showSettlingLinks (bool help, bool restart)
{
    settlingHelpLink.setVisible (help);
    restartSettlingLink.setVisible (restart);
}

void HomePage::showTransport (int tempo, bool playing)
{
    tempoDisplay.setValue (tempo);
    runningLed.setLit (playing);
    syncLabel.setLit (playing);

    const auto& picture = playing ? playImage : stopImage;
    // Image comparison asks whether both refer to the same pixel data, so this is cheap on
    // frequent calls and the icon is set only when the state flips.
    if (transportIcon.getImage() != picture)
        transportIcon.setImage (picture);
}

void HomePage::resized()
{
    banners[0].setBounds (38, 32, 320, 23);
    banners[1].setBounds (38, 32, 320, 23);
    banners[2].setBounds (104, 28, 177, 85);
    curveArtwork.setBounds (0, 142, 363, 144);
    transportIcon.setBounds (60, 196, 35, 35);
    syncLabel.setBounds (31, 238, 72, 32);
    runningLed.setBounds (294, 225, 86, 52);

    const auto places = homePlacesFor (model);
    tempoDisplay.setBounds (places.tempo);
    settlingLabel.setBounds (places.settling);
    settlingHelpLink.setBounds (places.settlingHelp);
    // The restart link sits directly under the help link, one link height lower: for the Kavel, y
    // 220 + 18 = 238.
    restartSettlingLink.setBounds (places.settlingHelp.translated (0, places.settlingHelp.getHeight()));
}
