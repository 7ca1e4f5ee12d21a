/*
 * Shows the found devices as clickable tiles, or step-by-step help in their place. The child
 * components are made once in the constructor, and the show functions afterwards only refill, show
 * or hide them. deviceCount and helpShown are the state that resized() lays out from, so
 * showDevices() and showHelp() store them first and then call it directly. A click travels from
 * the tile through its handler to onChoose, carrying the device's slot.
 */
#include "DeviceChooserPage.h"

#include "Artwork.h"
#include "Fonts.h"
#include "HelpLinks.h"
#include "PageControls.h"
#include "WindowPalette.h"

using PageControls::nonNegative;

DeviceChooserPage::DeviceChooserPage()
{
    // Clicks between the children fall through to whatever lies behind the page.
    setInterceptsMouseClicks (false, true);

    for (auto& tile : tiles)
    {
        tile = std::make_unique<DeviceChoiceButton>();
        PageControls::addHidden (*this, *tile, "deviceChoiceButton");
    }

    // showDevices() uses the model's numeric value as the index into these pictures, so their
    // order must follow the DeviceModel values.
    const char* deviceNames[] = { "metraxa_png", "ostroii_png", "kavel_png" };
    for (size_t model = 0; model < deviceImages.size(); ++model)
        deviceImages[model] = loadArtwork (deviceNames[model]);

    selectDeviceLabel.setText ("Select a device", juce::dontSendNotification);
    selectDeviceLabel.setFont (makeSemiBoldFont (19.0f));
    selectDeviceLabel.setColour (juce::Label::textColourId, WindowPalette::cream);
    selectDeviceLabel.setJustificationType (juce::Justification::centred);
    PageControls::setZeroBorder (selectDeviceLabel);
    PageControls::addShown (*this, selectDeviceLabel, "selectDeviceLabel");

    noDevicesLabel.setText ("No devices found", juce::dontSendNotification);
    noDevicesLabel.setFont (makeRegularFont (17.0f));
    noDevicesLabel.setColour (juce::Label::textColourId, WindowPalette::chooserGrey);
    noDevicesLabel.setJustificationType (juce::Justification::centred);
    PageControls::addHidden (*this, noDevicesLabel, "noDevicesLabel");

    const char* titles[] = { "1. Connect your device over USB", "2. Check that your computer can see it",
                             "3. Update your device firmware" };
    const char* bodies[] = { "Connect Ostro or Kavel with a USB data cable.\nFor Kavel, use the USB-MIDI port.",
                             "Check your DAW's MIDI settings for Ostro or Kavel ports.\n"
                             "Also check Windows Device Manager for a USB device warning.",
                             "Install the latest firmware version for your device:" };

    for (size_t step = 0; step < stepTitles.size(); ++step)
    {
        stepTitles[step].setText (titles[step], juce::dontSendNotification);
        stepTitles[step].setFont (makeSemiBoldFont (17.0f));
        stepTitles[step].setColour (juce::Label::textColourId, WindowPalette::cream);
        PageControls::setZeroBorder (stepTitles[step]);
        PageControls::addHidden (*this, stepTitles[step], "stepTitle" + juce::String ((int) step));

        stepBodies[step].setText (bodies[step], juce::dontSendNotification);
        stepBodies[step].setFont (makeArialFont (13.0f));
        stepBodies[step].setColour (juce::Label::textColourId, WindowPalette::chooserGrey);
        stepBodies[step].setJustificationType (juce::Justification::topLeft);
        PageControls::setZeroBorder (stepBodies[step]);
        PageControls::addHidden (*this, stepBodies[step], "stepBody" + juce::String ((int) step));
    }

    for (size_t link = 0; link < firmwareLinks.size(); ++link)
    {
        firmwareLinks[link].setFont (makeArialFont (13.0f), false, juce::Justification::centredLeft);
        firmwareLinks[link].setColour (juce::HyperlinkButton::textColourId, WindowPalette::valueText);
        // The first link is Ostro's and the second Kavel's, the order setFirmwareTexts() relies on
        // too. An empty context will do, as the firmware addresses don't use it.
        const auto kind = link == 0 ? HelpLinks::LinkKind::newFirmware : HelpLinks::LinkKind::newKavelFirmware;
        firmwareLinks[link].setLinkUrl (juce::URL (HelpLinks::makeBottomBandUrl ((int) kind, {}, false)));
        PageControls::addHidden (*this, firmwareLinks[link], "firmwareLink" + juce::String ((int) link));
    }
}

void DeviceChooserPage::showDevices (const std::vector<ListedDevice>& devices, const std::vector<juce::String>& captions)
{
    // The caller must pass no more than maxTiles devices and one caption for each. The assertion
    // checks this in debug builds only, and resized() uses deviceCount to index the tiles.
    jassert (devices.size() <= tiles.size() && captions.size() == devices.size());
    deviceCount = (int) devices.size();

    for (size_t index = 0; index < tiles.size(); ++index)
    {
        auto& tile = *tiles[index];
        if (index >= devices.size())
        {
            // Spare tiles also lose their handler, so none keeps the slot of a device that has
            // left the list.
            tile.onClick = nullptr;
            tile.setVisible (false);
            continue;
        }

        const auto& device = devices[index];
        // A model beyond the picture table gets a null image, and its tile then shows the caption
        // alone.
        const auto known = (size_t) device.model < deviceImages.size();
        tile.setDevice (device.slot, (int) device.model, known ? deviceImages[(size_t) device.model] : juce::Image(),
                        captions[index]);
        // The slot is copied into the handler, as the list may be gone by the time of the click.
        // onChoose is looked up at the click, so it can be set after the tiles are filled.
        tile.onClick = [this, slot = device.slot] { if (onChoose != nullptr) onChoose (slot); };
        tile.setVisible (true);
    }

    // The page's size hasn't changed, so nothing else would trigger the new layout that a
    // different count needs.
    resized();
}

void DeviceChooserPage::setTilesEnabled (bool enabled)
{
    for (auto& tile : tiles)
        tile->setEnabled (enabled);
}

void DeviceChooserPage::showNoDevicesNote (bool shown)
{
    noDevicesLabel.setVisible (shown);
}

// Leaves the tiles and noDevicesLabel alone: they stay as showDevices() and showNoDevicesNote()
// last set them.
void DeviceChooserPage::showHelp (bool shown)
{
    if (shown == helpShown)
        return;

    helpShown = shown;
    selectDeviceLabel.setText (shown ? "No devices found" : "Select a device", juce::dontSendNotification);
    for (size_t step = 0; step < stepTitles.size(); ++step)
    {
        stepTitles[step].setVisible (shown);
        stepBodies[step].setVisible (shown);
    }
    for (auto& link : firmwareLinks)
        link.setVisible (shown);
    resized();
}

void DeviceChooserPage::setFirmwareTexts (const juce::String& ostro, const juce::String& kavel)
{
    const juce::String texts[] = { ostro, kavel };
    for (size_t link = 0; link < firmwareLinks.size(); ++link)
    {
        if (firmwareLinks[link].getButtonText() == texts[link])
            continue;
        firmwareLinks[link].setButtonText (texts[link]);
        firmwareLinks[link].repaint();
    }
}

void DeviceChooserPage::resized()
{
    const auto w = getWidth();
    const auto count = deviceCount;
    // The heading moves up to 22 when more than four devices need a second row, which leaves more
    // height for the tiles.
    const auto top = helpShown ? 18 : (count > 4 ? 22 : 40);

    selectDeviceLabel.setBounds (20, top, nonNegative (w - 40), 26);
    noDevicesLabel.setBounds (20, top + 106, nonNegative (w - 40), 30);

    // Steps repeat every 60 pixels. The last body is one line, 18 high from 201, so it ends at
    // 219, just above the links at 222.
    for (int step = 0; step < (int) stepTitles.size(); ++step)
    {
        stepTitles[(size_t) step].setBounds (32, 60 + 60 * step, nonNegative (w - 64), 19);
        stepBodies[(size_t) step].setBounds (48, 81 + 60 * step, nonNegative (w - 80), step == 2 ? 18 : 32);
    }

    firmwareLinks[0].setBounds (48, 222, 198, 24);
    firmwareLinks[1].setBounds (254, 222, nonNegative (w - 286), 24);

    // Up to four tiles a row, each row centred, 14 pixels apart, clear of the message line above
    // the bottom band.
    const auto columns = std::max (1, std::min (4, count));
    // The last tile's trailing gap is counted in the row width, so 26 is two margins of 20 less
    // that gap of 14.
    const auto available = w - 26;
    // With a width of 626, 600 are available and four columns give (600 - 56) / 4 = 136 pixels a
    // tile. An empty list still counts as one column, which avoids dividing by zero.
    const auto tileWidth = nonNegative (std::min (196, (available - 14 * columns) / columns));
    const auto tilesTop = top + 56;
    const auto freeHeight = getHeight() - 39 - tilesTop;
    // Two rows share the free height less one gap, while a single row stops at 150. At a page
    // height of 400, six devices leave 283, so each tile is (283 - 14) / 2 = 134 high.
    const auto tileHeight = nonNegative (count > 4 ? (freeHeight - 14) / 2 : std::min (150, freeHeight));

    for (int index = 0; index < count; ++index)
    {
        // Each row is centred by its own number of tiles. For six devices at width 626, the second
        // row holds two and is 300 wide, so it starts at 20 + (600 - 300) / 2 = 170.
        const auto row = index / 4;
        const auto inRow = std::min (4, count - 4 * row);
        const auto rowWidth = (tileWidth + 14) * inRow;
        tiles[(size_t) index]->setBounds (20 + (available - rowWidth) / 2 + (tileWidth + 14) * (index % 4),
                                          tilesTop + (tileHeight + 14) * row, tileWidth, tileHeight);
    }
}
