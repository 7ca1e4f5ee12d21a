/*
 * Sorts hosts into families by ranges of the detected type and by the application's file name,
 * then reduces them to one identity and one device code. identifyHost comes first: the device code
 * mapping has no case for Nuendo and expects it already turned into Cubase.
 */
#include "HostIdentification.h"

namespace
{
    bool isBetween (HostType type, HostType first, HostType last) noexcept
    {
        // Relies on the enum listing a family's versions next to each other; both ends count as
        // members.
        return type >= first && type <= last;
    }

    /** The last component of a path, whichever separator the host's platform uses. */
    juce::String fileNameOf (const juce::String& path)
    {
        // When a separator is missing, fromLastOccurrenceOf returns the whole string, so the two
        // cuts can be chained: "C:\Apps\Luna.exe" passes the first unchanged and leaves the second
        // as "Luna.exe".
        return path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    }
}

bool isCubaseFamily (HostType type) noexcept
{
    return isBetween (type, HostType::SteinbergCubase4, HostType::SteinbergCubaseGeneric);
}

bool isNuendoFamily (HostType type) noexcept
{
    return isBetween (type, HostType::SteinbergNuendo3, HostType::SteinbergNuendoGeneric);
}

bool isAbletonLive (HostType type) noexcept
{
    return isBetween (type, HostType::AbletonLive6, HostType::AbletonLiveGeneric);
}

bool isLatencyGuardHost (HostType type) noexcept
{
    return isAbletonLive (type) || type == HostType::FruityLoops || type == HostType::Reaper;
}

bool isLunaHost (const juce::String& hostPath)
{
    return fileNameOf (hostPath).containsIgnoreCase ("luna");
}

bool isStudioProHost (const juce::String& hostPath)
{
    return fileNameOf (hostPath).containsIgnoreCase ("Studio Pro");
}

HostIdentity identifyHost (HostType detectedType, const juce::String& hostPath)
{
    // The Cubase flag is taken before the replacements below, after which Nuendo would pass the
    // same test.
    HostIdentity identity { detectedType, isCubaseFamily (detectedType) };

    if (isNuendoFamily (detectedType))
        identity.hostType = HostType::SteinbergCubaseGeneric;

    // Tested last, so the file name wins over whatever type was detected.
    if (isStudioProHost (hostPath))
        identity.hostType = HostType::StudioOne;

    return identity;
}

DeviceHostCode toDeviceHostCode (HostType hostType, const juce::String& hostPath)
{
    return deviceHostCodeOf (hostType, isLunaHost (hostPath));
}

DeviceHostCode deviceHostCodeOf (HostType hostType, bool hostIsLuna) noexcept
{
    // The first match wins. A type recognised above the LUNA test beats the file name, so REAPER
    // stays REAPER even with hostIsLuna set, whereas Reason would yield to it.
    if (isAbletonLive (hostType))           return DeviceHostCode::live;
    if (hostType == HostType::FruityLoops)  return DeviceHostCode::flStudio;
    if (hostType == HostType::AvidProTools) return DeviceHostCode::proTools;
    if (isCubaseFamily (hostType))          return DeviceHostCode::cubase;
    if (hostType == HostType::StudioOne)    return DeviceHostCode::studioOne;
    if (hostType == HostType::Reaper)       return DeviceHostCode::reaper;
    if (hostType == HostType::BitwigStudio) return DeviceHostCode::bitwig;
    if (hostIsLuna)                         return DeviceHostCode::luna;
    if (hostType == HostType::Reason)       return DeviceHostCode::reason;
    return DeviceHostCode::other;
}
