/*
 * Reduces the host type and the LUNA flag to the wizard's own host value, and turns that value
 * into the name shown to the user.
 */
#include "HostMapping.h"

namespace AutoDetect
{
Daw dawFromHostType (HostType hostType, bool hostIsLuna)
{
    using Host = juce::PluginHostType;

    // Families are tested by helper functions before the switch, which matches single host types.
    if (isAbletonLive (hostType))
        return Daw::ableton;
    if (isCubaseFamily (hostType) || isNuendoFamily (hostType))
        return Daw::cubase;

    switch (hostType)
    {
        case Host::AvidProTools: return Daw::proTools;
        case Host::BitwigStudio: return Daw::bitwig;
        case Host::FruityLoops:  return Daw::flStudio;
        case Host::Reaper:       return Daw::reaper;
        case Host::Reason:       return Daw::reason;
        case Host::StudioOne:    return Daw::studioOne;
        default:                 break;
    }

    // The flag counts only when no host type matched above; a recognised type wins over it.
    return hostIsLuna ? Daw::luna : Daw::unknown;
}

juce::String dawDisplayName (HostType hostType, bool hostIsLuna, const juce::String& hostPath)
{
    // The path matters for Studio One alone; for other hosts the flag it yields is ignored.
    return dawDisplayName (dawFromHostType (hostType, hostIsLuna), isStudioProHost (hostPath));
}

juce::String dawDisplayName (Daw daw, bool studioPro)
{
    switch (daw)
    {
        case Daw::ableton:   return "Ableton Live";
        case Daw::bitwig:    return "Bitwig Studio";
        case Daw::cubase:    return "Cubase";
        case Daw::flStudio:  return "FL Studio";
        case Daw::proTools:  return "Pro Tools";
        case Daw::reaper:    return "REAPER";
        case Daw::reason:    return "Reason";
        case Daw::studioOne: return studioPro ? "Studio Pro" : "Studio One";
        case Daw::luna:      return "LUNA";
        case Daw::unknown:
        default:             return "your DAW";
    }
}
} // namespace AutoDetect
