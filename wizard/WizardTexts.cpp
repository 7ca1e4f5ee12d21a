/*
 * Turns the current step, host, recording source and device into the words the wizard shows,
 * keeping no state between calls. stepTexts picks the step and hands the record, route and done
 * steps to helpers that branch further on source and host. The route title, the "nothing arrived"
 * status and Next's caption go through isMoveClipFlow, which asks the host's skin, while the route
 * body and the done note come from switches over the host. A skin whose route picture changes
 * therefore needs those two switches checked by hand.
 */
#include "WizardTexts.h"

#include <cmath>

#include "wizard/scenes/framework/MakeSkin.h"

namespace AutoDetect
{
namespace
{
// Any source value other than Source::midi counts as audio in these texts.
bool isMidi (const TextContext& context)   { return context.source == Source::midi; }

juce::String routeTitle (const TextContext& context)
{
    if (isMoveClipFlow (context.daw, context.source))
        return isMidi (context) ? "Move the MIDI clip" : "Move the audio clip";
    return "Send it to Q-TAVO";
}

StepTexts recordTexts (const TextContext& context)
{
    // MIDI returns early with an empty note, so the monitoring advice further down applies to
    // audio recordings. The second half brings its own leading space: Kavel in FL Studio gives
    // "Record Kavel's MIDI in FL Studio, across a bar line."
    if (isMidi (context))
    {
        const juce::String what = context.deviceIsKavel ? "Record Kavel's MIDI" : "Record your hardware's MIDI";
        const juce::String where = context.daw == Daw::flStudio ? " in FL Studio, across a bar line."
                                                                : " onto a MIDI track, across a bar line.";
        return { "Record one bar", what + where, {} };
    }

    const juce::String body = context.deviceIsKavel
                                  ? "Record the instrument Kavel is playing onto an audio track, across a bar line."
                                  : "Record your hardware onto an audio track, across a bar line.";
    // The note stays empty for hosts other than these two, which is how StepTexts marks a text
    // that a step lacks.
    juce::String note;
    if (context.daw == Daw::ableton)
        note = "Set the track's monitoring to Off.";
    else if (context.daw == Daw::reason)
        note = "Turn monitoring off on the track.";
    return { "Record one bar", body, note };
}

// The title above this body comes from the skin, but the body comes from this switch. A host's
// branch must therefore give the same instruction, move or route, as its skin's isMoveClipRoute,
// or the two would contradict each other.
juce::String routeBody (const TextContext& context)
{
    const juce::String dragOnto = "Drag the recording onto the Q-TAVO track, without moving it in time.";
    const juce::String routeInto = "Route the recording into Q-TAVO's input or side-chain.";
    const juce::String midiOutput = "Set the MIDI track's output to Q-TAVO.";
    const auto midi = isMidi (context);

    switch (context.daw)
    {
        case Daw::ableton:
            return midi ? "On the MIDI track, set MIDI To to the Q-TAVO track."
                        : "In the Q-TAVO device, open the sidechain and choose your audio track.";
        case Daw::bitwig:
            return midi ? dragOnto : "In the Q-TAVO device, open the sidechain menu and choose your audio track.";
        case Daw::cubase:
            return midi ? midiOutput : "In the Q-TAVO window, turn on side-chain and choose your audio track.";
        case Daw::flStudio:
            return midi ? "Put the recorded notes in the Q-TAVO channel's piano roll." : routeInto;
        case Daw::proTools:
            return midi ? midiOutput
                        : "Move the recording onto the audio track hosting Q-TAVO, in Grid mode, without moving it in time.";
        case Daw::reaper:
            return midi ? "Add a send from the MIDI track to the Q-TAVO track."
                        : "Add a send from the recorded track to the Q-TAVO track.";
        case Daw::reason:
            return midi ? dragOnto : "Flip the rack and patch the audio track into Q-TAVO.";
        case Daw::studioOne:
            return midi ? dragOnto : "In the Q-TAVO window, enable Sidechain and choose your audio track.";
        // Hosts without wording of their own share the generic sentence for their source, and a
        // host added to the enum later lands here too.
        case Daw::luna:
        case Daw::unknown:
        default:
            return midi ? dragOnto : routeInto;
    }
}

/** How to undo the routing once the measurement is stored. */
juce::String doneNote (const TextContext& context)
{
    // An empty result means there is nothing to undo: in Pro Tools the audio recording was moved
    // onto the plug-in's track, so no routing is left behind. The explicit juce::String() gives
    // both arms of the conditional a common type.
    const auto midi = isMidi (context);
    const juce::String midiOutput = "Disconnect the MIDI track's output from Q-TAVO.";

    switch (context.daw)
    {
        case Daw::reaper:    return "Delete the send to the Q-TAVO track.";
        case Daw::ableton:   return midi ? midiOutput : "Set the sidechain back to No Input.";
        case Daw::cubase:    return midi ? midiOutput : "Remove the side-chain routing. Deactivating it is not enough.";
        case Daw::proTools:  return midi ? midiOutput : juce::String();
        case Daw::bitwig:
        case Daw::studioOne: return midi ? juce::String() : "Remove the audio track from Q-TAVO's sidechain.";
        case Daw::reason:    return midi ? juce::String() : "Disconnect the audio cables from Q-TAVO.";
        case Daw::unknown:
        case Daw::flStudio:
        case Daw::luna:
        default:             return midi ? juce::String() : "Remove the audio routing to Q-TAVO.";
    }
}

// The two adjustments count as equal when they differ by less than 0.05 ms. Going from 3.20 to
// 3.24 ms reads "was already in time with", while 3.20 to 3.30 ms reads "is now in time with".
juce::String doneBody (const TextContext& context)
{
    const auto unchanged = std::abs (context.resultMs - context.previousAdjustmentMs) < 0.05;
    return context.deviceName + (unchanged ? " was already in time with " : " is now in time with ") + context.dawName + ".";
}
} // namespace

StepTexts stepTexts (Step step, const TextContext& context)
{
    switch (step)
    {
        case Step::chooseSource: return { "What will you record?", {}, {} };
        case Step::record:       return recordTexts (context);
        case Step::route:        return { routeTitle (context), routeBody (context), {} };
        case Step::playBack:     return { "Play it back", "Play from the start of the recording and stop after the first notes.", {} };
        case Step::done:         return { "All set", doneBody (context), doneNote (context) };
        // An unlisted step yields three empty strings rather than an error.
        default:                 return {};
    }
}

juce::String statusText (ListenStatus status, const TextContext& context)
{
    switch (status)
    {
        case ListenStatus::listening:
            return "Listening";
        case ListenStatus::nothingArrived:
            // The first literal is wrapped in a juce::String because two plain literals cannot be
            // joined with +.
            return juce::String ("No ") + (isMidi (context) ? "MIDI" : "audio")
                   + (isMoveClipFlow (context.daw, context.source) ? " arrived. Move the clip to Q-TAVO"
                                                                   : " arrived. Check the routing");
        case ListenStatus::offsetOutOfRange:
            // The literal is split after \xb1 because a hex escape takes in as many hex digits as
            // follow, so it would swallow the "100". CharPointer_UTF8 is needed because the two
            // escaped bytes are the UTF-8 form of the plus-minus sign, not ASCII.
            return juce::String (juce::CharPointer_UTF8 ("Offset beyond \xc2\xb1" "100 ms. Try again"));
        case ListenStatus::ready:
        default:
            return "Ready";
    }
}

bool isMoveClipFlow (Daw daw, int source)
{
    // The words follow the route picture, so a user whose drag failed is told to drag again.
    return makeSkin (daw, source)->isMoveClipRoute();
}

// std::nullopt tells the caller to leave the caption alone, which an empty string could not
// express without also meaning a blank button.
std::optional<juce::String> nextCaption (Step step, Daw daw, int source)
{
    switch (step)
    {
        case Step::record: return juce::String ("I've recorded");
        case Step::route:  return juce::String (isMoveClipFlow (daw, source) ? "I've moved it" : "It's routed");
        case Step::done:   return juce::String ("Done");
        case Step::chooseSource:
        case Step::playBack:
        default:           return std::nullopt;
    }
}

juce::String deviceNameOf (int deviceModel)
{
    switch (deviceModel)
    {
        case 0:  return "Metraxa";
        case 1:  return "Ostro II";
        case 2:  return "Kavel";
        default: return "your hardware";
    }
}

// Here a kind other than Source::audio gets the MIDI wording, the reverse of the fallback in
// isMidi. The \n fixes where each subtitle breaks into its two lines.
juce::String tileSubtitle (int kind, bool deviceIsKavel)
{
    if (kind == Source::audio)
        return deviceIsKavel ? "The instrument\nKavel is playing" : "Your hardware's\naudio output";
    return deviceIsKavel ? "The MIDI notes\nKavel sends" : "MIDI notes from\nyour hardware";
}
} // namespace AutoDetect
