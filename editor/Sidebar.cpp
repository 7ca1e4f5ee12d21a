/*
 * Lays out a fixed column of three picture buttons and a divider, and turns their clicks into
 * calls to the owner's callbacks. The lit state travels the other way: the owner sets it through
 * showPage or clearPage. Neither of these sends a notification, so lighting a button does not call
 * back into the owner.
 */
#include "Sidebar.h"

#include "Artwork.h"
#include "PageControls.h"
#include "WindowPalette.h"

Sidebar::Sidebar()
{
    // Clicks on the bare column pass through to whatever lies behind, while the buttons still get
    // theirs.
    setInterceptsMouseClicks (false, true);

    settingsButton.setImages (loadArtwork ("settingsoff_png"), loadArtwork ("settingson_png"), {}, {});
    homeButton.setImages (loadArtwork ("homeoff_png"), loadArtwork ("homeon_png"), {}, {});
    connectionButton.setImages (loadArtwork ("qtavoconnected_png"), loadArtwork ("qtavohovered_png"));
    divider.setImage (loadArtwork ("sidebardivider_png"), juce::RectanglePlacement::stretchToFit);
    divider.setInterceptsMouseClicks (false, false);

    // The callbacks are empty until the owner assigns them, and calling an empty std::function
    // throws, hence the checks.
    settingsButton.onClick = [this] { if (onSettings != nullptr) onSettings(); };
    homeButton.onClick = [this] { if (onHome != nullptr) onHome(); };
    connectionButton.onClick = [this] { if (onForgetDevice != nullptr) onForgetDevice(); };

    for (auto [control, id] : { std::pair<juce::Component*, const char*> { &settingsButton, "settingsButton" },
                                { &homeButton, "homeButton" }, { &connectionButton, "connectionButton" },
                                { &divider, "sidebarDivider" } })
        PageControls::addShown (*this, *control, id);
}

void Sidebar::showPage (bool settings)
{
    settingsButton.setToggleState (settings, juce::dontSendNotification);
    homeButton.setToggleState (! settings, juce::dontSendNotification);
}

void Sidebar::clearPage()
{
    settingsButton.setToggleState (false, juce::dontSendNotification);
    homeButton.setToggleState (false, juce::dontSendNotification);
}

void Sidebar::paint (juce::Graphics& g)
{
    g.setColour (WindowPalette::sidebar);
    // Fills the column only, leaving the component's extra pixel to the divider.
    g.fillRect (0, 0, width, getHeight());
}

void Sidebar::resized()
{
    settingsButton.setBounds (35, 42, 35, 35);
    homeButton.setBounds (35, 121, 35, 35);
    connectionButton.setBounds (28, 203, 50, 48);
    // Covers x = 104 and 105, so a component narrower than 106 pixels would cut it.
    divider.setBounds (width - 1, 0, 2, getHeight());
}
