#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "TransportScript.h"

/** A user's clicks in the plug-in's own window, made with the display's test extension as a
    mouse makes them, for the window's calibration wizard: Settings, Auto-detect, the source's
    tile, Next to the recording's routing and Next to play-back; and Next on the last step.

    The places are the window's layout for a host the plug-in does not single out, with a unit
    that has the Force autoplay row (a Metraxa or an Ostro II); the wizard's buttons are placed on
    its 500 x 315 design canvas, scaled into the wide window it opens.
*/
class WizardClicks
{
public:
    /** The window's top left on the screen; pump runs the message loop for a number of ms. */
    WizardClicks (juce::Point<int> windowOnScreen, std::function<void (int)> pump);

    /** False when the display cannot be reached. */
    bool perform (TransportScript::WizardAction action, TransportScript::TakeSource source);

private:
    bool click (juce::Point<int> inWindow);

    juce::Point<int> origin;
    std::function<void (int)> pump;
};
