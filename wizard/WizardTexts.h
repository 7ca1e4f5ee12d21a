#pragma once

#include <optional>

#include <juce_core/juce_core.h>

#include "AutoDetectDaw.h"
#include "AutoDetectSource.h"
#include "AutoDetectStep.h"
#include "ListenStatus.h"

/** Every text the wizard shows, as pure functions of what it knows: the host, the source, the
    device and the two adjustments. */
namespace AutoDetect
{
/** What the texts depend on. */
struct TextContext
{
    Daw daw = Daw::unknown;
    int source = Source::audio;
    juce::String deviceName;
    bool deviceIsKavel = false;
    juce::String dawName;
    double previousAdjustmentMs = 0.0;
    double resultMs = 0.0;
};

/** A step's title, explanatory body and amber note; those a step lacks are empty. */
struct StepTexts
{
    juce::String title, body, note;
};

StepTexts stepTexts (Step step, const TextContext& context);

/** The play-back step's status pill. */
juce::String statusText (ListenStatus status, const TextContext& context);

/** True where the recording is moved onto the plug-in's track rather than routed to it: where the
    host's route picture shows the clip being moved. */
bool isMoveClipFlow (Daw daw, int source);

/** Next's caption on a step, or nothing on the steps where Next keeps its caption. */
std::optional<juce::String> nextCaption (Step step, Daw daw, int source);

/** The device's name in the texts: "your hardware" for no known model. */
juce::String deviceNameOf (int deviceModel);

/** A source tile's two-line subtitle. */
juce::String tileSubtitle (int kind, bool deviceIsKavel);
} // namespace AutoDetect
