#pragma once

#include <juce_core/juce_core.h>

#include "AutoDetectDaw.h"
#include "engine/HostIdentification.h"

/** The wizard's host identity, taken from the processor's one identification of its host: the
    framework's host type after its fixes (Nuendo as Cubase, "Studio Pro" as Studio One) and the
    LUNA flag. Host types are matched by the framework's enumerator names: their numbers differ
    between framework versions. */
namespace AutoDetect
{
Daw dawFromHostType (HostType hostType, bool hostIsLuna);

/** The host's name as the result step says it, "your DAW" for a host the wizard does not name;
    the host application's path tells Studio Pro from Studio One. */
juce::String dawDisplayName (HostType hostType, bool hostIsLuna, const juce::String& hostPath);

/** The same for a host the wizard already knows; studioPro names Studio One's successor. */
juce::String dawDisplayName (Daw daw, bool studioPro);
} // namespace AutoDetect
