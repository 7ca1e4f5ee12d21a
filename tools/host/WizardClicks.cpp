#include "WizardClicks.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
    /** Time for the plug-in to take a click and lay out what it shows next. */
    constexpr int settleMs = 250;

    // The narrow window, on the Settings page.
    const juce::Point<int> settingsButton { 52, 59 };
    constexpr int sidebarWidth = 105;
    constexpr int narrowWidth = 500;
    const juce::Point<int> autoDetectButton { sidebarWidth + (narrowWidth - sidebarWidth) / 2, 166 + 15 };

    // The wide window the wizard opens, and its design canvas.
    constexpr float wideWidth = 680.0f, wideHeight = 428.0f, canvasWidth = 500.0f, canvasHeight = 315.0f;
    const juce::Point<float> audioTile { 144.0f, 171.0f };
    const juce::Point<float> midiTile { 356.0f, 171.0f };
    /** Inside Next whatever its caption: its right end is fixed, it is at least 78 wide. */
    const juce::Point<float> nextButton { 456.0f, 288.0f };

    juce::Point<int> onCanvas (juce::Point<float> design)
    {
        const auto scale = std::min (wideWidth / canvasWidth, wideHeight / canvasHeight);
        return { juce::roundToInt (design.x * scale + (wideWidth - canvasWidth * scale) / 2.0f),
                 juce::roundToInt (design.y * scale + (wideHeight - canvasHeight * scale) / 2.0f) };
    }
}

WizardClicks::WizardClicks (juce::Point<int> windowOnScreen, std::function<void (int)> pumpMessages)
    : origin (windowOnScreen), pump (std::move (pumpMessages))
{
}

bool WizardClicks::perform (TransportScript::WizardAction action, TransportScript::TakeSource source)
{
    if (action == TransportScript::WizardAction::done)
        return click (onCanvas (nextButton));

    return click (settingsButton) && click (autoDetectButton)
           && click (onCanvas (source == TransportScript::TakeSource::audio ? audioTile : midiTile))
           && click (onCanvas (nextButton)) && click (onCanvas (nextButton));
}

bool WizardClicks::click (juce::Point<int> inWindow)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const auto at = origin + inWindow;
    XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
    XFlush (display);
    pump (settleMs / 5);
    XTestFakeButtonEvent (display, Button1, True, CurrentTime);
    XFlush (display);
    pump (settleMs / 5);
    XTestFakeButtonEvent (display, Button1, False, CurrentTime);
    XFlush (display);
    XCloseDisplay (display);

    pump (settleMs);
    return true;
}
