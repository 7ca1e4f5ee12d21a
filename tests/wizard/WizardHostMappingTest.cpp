/*
 * Checks how the framework's host type, a separate LUNA flag and the host's path become the
 * wizard's Daw value and the host name shown to the user. One table feeds both mapping functions,
 * so the value and the name are tested on the same input. A second test runs identifyHost first
 * and maps its result, to show that the two agree on hosts recognised by path or version.
 */
#include <gtest/gtest.h>

#include "wizard/HostMapping.h"

namespace
{
using AutoDetect::Daw;
using Host = juce::PluginHostType;

struct Mapping
{
    HostType host;
    // Counts only when the host type is unknown: with the flag set, Reaper still maps to REAPER.
    bool luna;
    // Goes to dawDisplayName alone, where it tells Studio Pro from Studio One; both have the same
    // host type and Daw value.
    const char* path;
    Daw daw;
    const char* name;
};

// By the framework's enumerator names: the design's numbers (REAPER 33, Studio One 59, ...) are
// another framework version's.
const Mapping mappings[] = {
    { Host::AbletonLive6, false, "", Daw::ableton, "Ableton Live" },
    { Host::AbletonLiveGeneric, false, "", Daw::ableton, "Ableton Live" },
    { Host::AvidProTools, false, "", Daw::proTools, "Pro Tools" },
    { Host::BitwigStudio, false, "", Daw::bitwig, "Bitwig Studio" },
    { Host::FruityLoops, false, "", Daw::flStudio, "FL Studio" },
    { Host::Reaper, false, "", Daw::reaper, "REAPER" },
    { Host::Reason, false, "", Daw::reason, "Reason" },
    { Host::SteinbergCubase4, false, "", Daw::cubase, "Cubase" },
    { Host::SteinbergCubaseGeneric, false, "", Daw::cubase, "Cubase" },
    { Host::SteinbergNuendo3, false, "", Daw::cubase, "Cubase" },
    { Host::SteinbergNuendoGeneric, false, "", Daw::cubase, "Cubase" },
    { Host::StudioOne, false, "C:\\Program Files\\PreSonus\\Studio One 6\\Studio One.exe", Daw::studioOne, "Studio One" },
    { Host::StudioOne, false, "C:\\Program Files\\Fender\\Studio Pro 7\\Studio Pro.exe", Daw::studioOne, "Studio Pro" },
    { Host::UnknownHost, true, "", Daw::luna, "LUNA" },
    { Host::Reaper, true, "", Daw::reaper, "REAPER" },
    { Host::UnknownHost, false, "", Daw::unknown, "your DAW" },
    // Neighbours of the named hosts in the enumeration are not taken for them.
    { Host::SteinbergWavelab5, false, "", Daw::unknown, "your DAW" },
    { Host::Renoise, false, "", Daw::unknown, "your DAW" },
    { Host::AdobeAudition, false, "", Daw::unknown, "your DAW" },
    { Host::Tracktion3, false, "", Daw::unknown, "your DAW" },
};

TEST (WizardHostMapping, HostTypesMapByNameToTheWizardsHostAndItsName)
{
    for (const auto& m : mappings)
    {
        EXPECT_EQ (AutoDetect::dawFromHostType (m.host, m.luna), m.daw) << m.name << " (" << (int) m.host << ")";
        // Several rows share a name, so the message gives the host type's number instead.
        EXPECT_EQ (AutoDetect::dawDisplayName (m.host, m.luna, m.path), m.name) << (int) m.host;
    }
}

TEST (WizardHostMapping, FollowsTheProcessorsIdentificationOfStudioProAndNuendo)
{
    // The type alone is unknown here, so the path has to supply the match.
    const auto studioPro = identifyHost (Host::UnknownHost, "/Applications/Studio Pro.app");
    EXPECT_EQ (AutoDetect::dawFromHostType (studioPro.hostType, false), Daw::studioOne);

    const auto nuendo = identifyHost (Host::SteinbergNuendo5, "");
    EXPECT_EQ (AutoDetect::dawFromHostType (nuendo.hostType, false), Daw::cubase);
}
} // namespace
