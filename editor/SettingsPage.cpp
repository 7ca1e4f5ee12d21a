/*
 * Builds the settings controls once, lays them out for the host and model, and reports what the
 * user changes through callbacks. The sliders hold the values; the labels are text views of them,
 * and typed text goes through the slider before it is reported. setHost() and setModel() store
 * flags and lay the page out again, while show() turns the same flags into visibility. Values set
 * by the owner are silent, so updateValueTexts() has to follow them for the labels to catch up.
 */
#include "SettingsPage.h"

#include <cmath>

#include "Artwork.h"
#include "Fonts.h"
#include "PageControls.h"
#include "ValueText.h"
#include "WindowPalette.h"

namespace
{
const juce::String latencyInfoText = "This moves your hardware's timing early or late by max 100ms.";
const juce::String autoDetectHint = " Auto detect can measure and set it for you.";
const juce::String guardInfoText = "Q-TAVO needs to be the plugin with the biggest reported latency in the session. "
                                   "Use Plugin Latency Guard to increase its reported latency if you use plugins with large latencies.";

void makeValueLabelEditable (juce::Label& label)
{
    label.setFont (makeArialFont (15.0f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, WindowPalette::valueText);
    label.setColour (juce::Label::textWhenEditingColourId, WindowPalette::valueText);
    label.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::black);
    label.setColour (juce::Label::outlineWhenEditingColourId, WindowPalette::titleGrey);
    PageControls::setZeroBorder (label);
    // A single click opens the editor, a double click adds nothing, and losing the focus keeps the
    // typed text instead of discarding it.
    label.setEditable (true, false, false);
    label.setTooltip ("Click to type a value");
}

void makeTitleLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (makeArialFont (12.5f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, WindowPalette::titleGrey);
    PageControls::setZeroBorder (label);
}

void makeSettingsSlider (juce::Slider& slider, double minimum, double maximum, double interval,
                         juce::LookAndFeel& look)
{
    slider.setRange (minimum, maximum, interval);
    slider.setDoubleClickReturnValue (true, 0.0);
    slider.setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    // The slider keeps a plain pointer to the look and does not own it; the destructor takes it
    // off again.
    slider.setLookAndFeel (&look);
}
} // namespace

SettingsPage::SettingsPage (juce::LookAndFeel& sliderLook)
{
    // The bare page lets clicks through, while its child controls still receive them.
    setInterceptsMouseClicks (false, true);
    const auto info = loadArtwork ("info_png");

    makeTitleLabel (latencyTitleLabel, "Latency Adjustment");
    makeValueLabelEditable (latencyValueLabel);
    PageControls::setIconImages (latencyInfoButton, info);
    // Steps of 0.1 ms: a value of 12.34 becomes 12.3, and 150 is clamped to 100.
    makeSettingsSlider (latencySlider, -100.0, 100.0, 0.1, sliderLook);

    settlingNoteLabel.setText ("calibrating...", juce::dontSendNotification);
    settlingNoteLabel.setFont (makeArialFont (10.0f, juce::Font::italic));
    settlingNoteLabel.setColour (juce::Label::textColourId, WindowPalette::dimGrey);
    settlingNoteLabel.setJustificationType (juce::Justification::centred);

    makeTitleLabel (guardTitleLabel, "Plugin Latency Guard");
    makeValueLabelEditable (guardValueLabel);
    guardValueLabel.setJustificationType (juce::Justification::centredRight);
    PageControls::setIconImages (guardInfoButton, info);
    guardInfoButton.setTooltip (guardInfoText);
    // Only multiples of 50 can be held: 120 becomes 100, 130 becomes 150 and 300 is clamped to
    // 250.
    makeSettingsSlider (guardSlider, 0.0, 250.0, 50.0, sliderLook);

    forceAutoplayToggle.setColour (juce::ToggleButton::textColourId, WindowPalette::titleGrey);

    // The first entry spells out the pair type, because the list's element type is deduced from
    // it; the braced entries after it convert to that type.
    for (auto [control, id] : { std::pair<juce::Component*, const char*> { &latencySlider, "latencySlider" },
                                { &latencyTitleLabel, "latencyTitleLabel" }, { &latencyValueLabel, "latencyValueLabel" },
                                { &latencyInfoButton, "latencyInfoButton" }, { &autoDetectButton, "autoDetectButton" },
                                { &settlingNoteLabel, "settlingNoteLabel" }, { &forceAutoplayToggle, "forceAutoplayToggle" },
                                { &guardTitleLabel, "guardTitleLabel" }, { &guardValueLabel, "guardValueLabel" },
                                { &guardInfoButton, "guardInfoButton" }, { &guardSlider, "guardSlider" } })
        PageControls::addHidden (*this, *control, id);

    bindCallbacks();
}

SettingsPage::~SettingsPage()
{
    // The sliders are destroyed after this body, so they let go of the look here, while it is
    // still alive. The editor declares its look before the page, which makes the look outlive it.
    latencySlider.setLookAndFeel (nullptr);
    guardSlider.setLookAndFeel (nullptr);
}

void SettingsPage::bindCallbacks()
{
    // The handler is tested at each call, not when bound, so the owner may assign it after
    // construction or leave it empty.
    const auto chooseLatency = [this] { if (onLatencyChosen != nullptr) onLatencyChosen (latencySlider.getValue()); };
    const auto chooseGuard = [this] { if (onGuardChosen != nullptr) onGuardChosen (guardSlider.getValue()); };

    // A drag is stored once, at its end: every step of it would recompute the host's latency.
    latencySlider.onDragStart = [this] { latencySliderDragging = true; };
    // The value is reported before the flag falls, so isDraggingLatency() is still true inside the
    // owner's handler.
    latencySlider.onDragEnd = [this, chooseLatency]
    {
        chooseLatency();
        latencySliderDragging = false;
    };
    // During a drag only the text and its colour follow the slider; a change outside a drag is
    // reported at once.
    latencySlider.onValueChange = [this, chooseLatency]
    {
        if (! latencySliderDragging)
            chooseLatency();
        updateValueTexts();
    };
    latencyValueLabel.onTextChange = [this, chooseLatency]
    {
        // The slider clamps and snaps the typed value before it is stored.
        latencySlider.setValue (parseMsText (latencyValueLabel.getText()), juce::dontSendNotification);
        // The silent setValue() does not reach onValueChange, so the report and the text refresh
        // are made here. With a notification, a changed value would be reported twice. The refresh
        // also replaces the typed text with the value the slider accepted.
        chooseLatency();
        updateValueTexts();
    };

    // The guard has no drag flag, so each change is reported as it happens. The 50 ms steps limit
    // one sweep from end to end to five changes.
    guardSlider.onValueChange = [this, chooseGuard]
    {
        chooseGuard();
        updateValueTexts();
    };
    guardValueLabel.onTextChange = [this, chooseGuard]
    {
        guardSlider.setValue (parseMsText (guardValueLabel.getText()), juce::dontSendNotification);
        chooseGuard();
        updateValueTexts();
    };

    // Selecting the whole text lets the first key typed replace the old value. The label pointer
    // is captured by value, since the loop variable is gone when the editor opens.
    for (auto* label : { &latencyValueLabel, &guardValueLabel })
        label->onEditorShow = [label]
        {
            if (auto* textEditor = label->getCurrentTextEditor())
                textEditor->selectAll();
        };

    forceAutoplayToggle.onClick = [this]
    {
        if (onForceAutoplayChanged != nullptr)
            onForceAutoplayChanged (forceAutoplayToggle.getToggleState());
    };
    autoDetectButton.onClick = [this] { if (onAutoDetect != nullptr) onAutoDetect(); };
}

// Changes the tip and the layout only. The guard's controls appear or disappear at the next
// show(), which reads the flag stored here.
void SettingsPage::setHost (bool guardHost, bool autoDetectAvailable)
{
    latencyGuardHost = guardHost;
    latencyInfoButton.setTooltip (latencyInfoText + (autoDetectAvailable ? autoDetectHint : juce::String()));
    resized();
}

void SettingsPage::setModel (DeviceModel model)
{
    // This flag both shows the Force autoplay row in show() and sets the vertical offset of the
    // other rows in resized().
    autoplayRow = model == DeviceModel::metraxa || model == DeviceModel::ostroII;
    resized();
}

void SettingsPage::show (bool settling, bool autoDetectAvailable)
{
    for (auto* control : std::initializer_list<juce::Component*> { &latencySlider, &latencyTitleLabel, &latencyValueLabel, &latencyInfoButton })
        control->setVisible (true);

    autoDetectButton.setVisible (autoDetectAvailable);
    settlingNoteLabel.setVisible (settling);

    for (auto* control : std::initializer_list<juce::Component*> { &guardTitleLabel, &guardValueLabel, &guardInfoButton, &guardSlider })
        control->setVisible (latencyGuardHost);

    forceAutoplayToggle.setVisible (autoplayRow);
}

double SettingsPage::getLatencyMs() const   { return latencySlider.getValue(); }
// Silent, so loading a stored value does not come back through onLatencyChosen as a user's change.
void SettingsPage::setLatencyMs (double ms)  { latencySlider.setValue (ms, juce::dontSendNotification); }
double SettingsPage::getGuardMs() const     { return guardSlider.getValue(); }
void SettingsPage::setGuardMs (double ms)    { guardSlider.setValue (ms, juce::dontSendNotification); }
void SettingsPage::setForceAutoplay (bool on) { forceAutoplayToggle.setToggleState (on, juce::dontSendNotification); }

void SettingsPage::updateValueTexts()
{
    const auto ms = latencySlider.getValue();
    const auto sign = shownSign (ms);
    latencyValueLabel.setColour (juce::Label::textColourId,
                                 sign < 0 ? WindowPalette::earlierBlue : (sign > 0 ? WindowPalette::laterOrange : WindowPalette::valueText));

    // Setting a label's text closes its open editor and drops what was typed, so a label being
    // edited is left alone. The colour above still follows the slider.
    if (latencyValueLabel.getCurrentTextEditor() == nullptr)
        latencyValueLabel.setText (formatSignedMs (ms), juce::dontSendNotification);
    if (guardValueLabel.getCurrentTextEditor() == nullptr)
        guardValueLabel.setText (formatMs (guardSlider.getValue()), juce::dontSendNotification);
}

void SettingsPage::setAutoDetectEnabled (bool enabled)
{
    autoDetectButton.setEnabled (enabled);
}

void SettingsPage::showWizardOpen (bool open)
{
    // Without a notification, lighting the button does not count as a click and cannot call
    // onAutoDetect.
    autoDetectButton.setToggleState (open, juce::dontSendNotification);
    autoDetectButton.repaint();
}

void SettingsPage::paint (juce::Graphics& g)
{
    // The line between the two blocks of the guard hosts.
    if (guardSlider.isVisible())
    {
        // The line starts at the title's x of 30 and is w - 60 wide, since the slider is w - 44.
        // It thus ends 30 px from the right edge, level with the value labels.
        g.setColour (WindowPalette::bottomBand);
        g.fillRect (latencyTitleLabel.getX(), guardTitleLabel.getY() - 15, PageControls::nonNegative (latencySlider.getWidth() - 16), 1);
    }
}

void SettingsPage::placeTitleWithInfo (juce::Label& title, juce::Component& info, int x, int y)
{
    // Rounded up so that a fractional text width is not cut off. The label gets 2 px to spare, the
    // icon starts 6 px after it, and the 4 px drop centres the 10 px icon on the 18 px label.
    const auto titleWidth = (int) std::ceil (title.getFont().getStringWidthFloat (title.getText()));
    title.setBounds (x, y, titleWidth + 2, 18);
    info.setBounds (x + titleWidth + 8, y + 4, 10, 10);
}

// The layout depends on both flags as well as on the size, which is why setHost() and setModel()
// call it directly.
void SettingsPage::resized()
{
    const auto w = getWidth();
    const auto centreX = w / 2;
    const auto sliderWidth = PageControls::nonNegative (w - 44);

    if (latencyGuardHost)
    {
        // Without the Force autoplay row below them, the rows sit lower on the page.
        const auto dy = autoplayRow ? 0 : 12;
        placeTitleWithInfo (latencyTitleLabel, latencyInfoButton, 30, 18 + dy);
        latencyValueLabel.setJustificationType (juce::Justification::centredRight);
        latencyValueLabel.setBounds (w - 140, 16 + dy, 110, 22);
        latencySlider.setBounds (22, 48 + dy, sliderWidth, 34);
        autoDetectButton.setBounds (centreX - 66, 90 + dy, 132, 28);
        settlingNoteLabel.setBounds (autoDetectButton.getX(), autoDetectButton.getBottom() + 2, autoDetectButton.getWidth(), 14);
        placeTitleWithInfo (guardTitleLabel, guardInfoButton, 30, 152 + dy);
        guardValueLabel.setBounds (w - 140, 150 + dy, 110, 22);
        guardSlider.setBounds (22, 182 + dy, sliderWidth, 34);
    }
    else
    {
        const auto dy = autoplayRow ? 0 : 18;
        const auto titleWidth = (int) std::ceil (latencyTitleLabel.getFont().getStringWidthFloat (latencyTitleLabel.getText()));
        // The added 18 is the 8 px gap plus the 10 px icon, so title and icon are centred as one
        // block. A title 120 wide makes a block of 138, from centreX - 69 to centreX + 69.
        placeTitleWithInfo (latencyTitleLabel, latencyInfoButton, centreX - (titleWidth + 18) / 2, 44 + dy);
        latencyValueLabel.setJustificationType (juce::Justification::centred);
        latencyValueLabel.setBounds (centreX - 80, 68 + dy, 160, 24);
        latencySlider.setBounds (22, 108 + dy, sliderWidth, 34);
        autoDetectButton.setBounds (centreX - 70, 166 + dy, 140, 30);
        settlingNoteLabel.setBounds (centreX - 60, autoDetectButton.getBottom() + 3, 120, 14);
    }

    // The order matters: the fitted width is worked out from the height, and centring needs the
    // final size.
    forceAutoplayToggle.setSize (forceAutoplayToggle.getWidth(), 18);
    forceAutoplayToggle.changeWidthToFitText();
    forceAutoplayToggle.setCentrePosition (centreX, 270);
}
