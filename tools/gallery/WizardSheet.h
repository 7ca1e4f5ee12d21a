#pragma once

#include "wizard/AutoDetectDaw.h"
#include "wizard/AutoDetectStep.h"

#include <juce_graphics/juce_graphics.h>

/** One frame of the wizard as a file: the whole wizard window (texts, buttons and the step's
    picture) for a host, source and phase, drawn by the software renderer at the window's
    680 x 428, for an Ostro II; the play-back step listens and the result step shows -12.96 ms. */
juce::Image renderWizardFrame (AutoDetect::Daw daw, AutoDetect::Step step, int source, double phase);

/** Every step's picture for every classic host and both sources at phases 0, 0.25, 0.5, 0.75 and
    0.999, named HOST-STEP-SOURCE-PHASE.png, and an animated strip of REAPER's routing page at 30
    phases (the frames in strip/ and one sheet of them), and route-HOST.png for Cubase, Studio One,
    Pro Tools, Reason and FL Studio: the route page for both sources at phases 0, 0.2, 0.4, 0.6, 0.8
    and 0.999. False when a file cannot be written. */
bool writeWizardSheets (const juce::File& folder);
