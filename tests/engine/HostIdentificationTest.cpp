/*
 * Checks how a plugin turns a detected host type and the path of the host's executable into the
 * identity it works with, and that identity into the code sent on as the device host code. A table
 * drives both steps in order: the path may first correct the type, and the corrected type,
 * together with the same path, then selects the code. A second test goes through a range of host
 * types and pins down which of them take part in the latency guard.
 */
#include <gtest/gtest.h>

#include "engine/HostIdentification.h"

TEST (HostIdentification, EveryHostGetsItsTypeAndDeviceCode)
{
    struct Case
    {
        // The type handed in, which can differ from the resulting hostType: a detected
        // SteinbergNuendo3 comes out as SteinbergCubaseGeneric.
        HostType detected;
        const char* path;
        HostType hostType;
        // Can't be derived from the resulting hostType: Cubase 13 and Nuendo 13 both end as
        // SteinbergCubaseGeneric, but the flag is true for Cubase alone.
        bool hostIsCubase;
        DeviceHostCode code;
    };

    // The path has two different effects. A "studio pro" name, in either letter case, replaces the
    // detected type, even Reaper. A LUNA name leaves the type as it was and changes only the
    // device code: LUNA.exe stays UnknownHost, and Luna Bridge.exe stays Reason, yet both get the
    // luna code.
    const Case cases[] = {
        { HostType::AbletonLive6,           "C:\\Live\\Ableton Live 6.exe",          HostType::AbletonLive6,           false, DeviceHostCode::live },
        { HostType::AbletonLiveGeneric,     "C:\\Live\\Ableton Live 12 Suite.exe",   HostType::AbletonLiveGeneric,     false, DeviceHostCode::live },
        { HostType::FruityLoops,            "C:\\FL\\FL64.exe",                      HostType::FruityLoops,            false, DeviceHostCode::flStudio },
        { HostType::AvidProTools,           "C:\\Avid\\ProTools.exe",                HostType::AvidProTools,           false, DeviceHostCode::proTools },
        { HostType::SteinbergCubase4,       "C:\\Steinberg\\Cubase4.exe",            HostType::SteinbergCubase4,       true,  DeviceHostCode::cubase },
        { HostType::SteinbergCubaseGeneric, "C:\\Steinberg\\Cubase13.exe",           HostType::SteinbergCubaseGeneric, true,  DeviceHostCode::cubase },
        { HostType::SteinbergNuendo3,       "C:\\Steinberg\\Nuendo3.exe",            HostType::SteinbergCubaseGeneric, false, DeviceHostCode::cubase },
        { HostType::SteinbergNuendoGeneric, "C:\\Steinberg\\Nuendo13.exe",           HostType::SteinbergCubaseGeneric, false, DeviceHostCode::cubase },
        { HostType::StudioOne,              "C:\\PreSonus\\Studio One 6.exe",        HostType::StudioOne,              false, DeviceHostCode::studioOne },
        { HostType::UnknownHost,            "C:\\Fender\\Studio Pro 7\\Studio Pro.exe", HostType::StudioOne,           false, DeviceHostCode::studioOne },
        { HostType::Reaper,                 "/usr/bin/studio pro launcher",          HostType::StudioOne,              false, DeviceHostCode::studioOne },
        { HostType::Reaper,                 "C:\\REAPER\\reaper.exe",                HostType::Reaper,                 false, DeviceHostCode::reaper },
        { HostType::BitwigStudio,           "/opt/bitwig-studio/BitwigStudio",       HostType::BitwigStudio,           false, DeviceHostCode::bitwig },
        { HostType::UnknownHost,            "C:\\Program Files\\LUNA\\LUNA.exe",     HostType::UnknownHost,            false, DeviceHostCode::luna },
        { HostType::Reason,                 "C:\\Reason\\Luna Bridge.exe",           HostType::Reason,                 false, DeviceHostCode::luna },
        { HostType::Reason,                 "C:\\Reason\\Reason.exe",                HostType::Reason,                 false, DeviceHostCode::reason },
        { HostType::Ardour,                 "/usr/bin/ardour8",                      HostType::Ardour,                 false, DeviceHostCode::other },
        // A folder that happens to be called "Luna" says nothing about the host.
        { HostType::UnknownHost,            "C:\\Users\\Luna\\Hosts\\host.exe",      HostType::UnknownHost,            false, DeviceHostCode::other },
        { HostType::Reason,                 "/home/luna/reason/Reason",              HostType::Reason,                 false, DeviceHostCode::reason },
        // The host's own type outranks a LUNA-like name.
        { HostType::BitwigStudio,           "/opt/luna/BitwigStudio-luna",           HostType::BitwigStudio,           false, DeviceHostCode::bitwig },
    };

    for (const auto& c : cases)
    {
        const auto identity = identifyHost (c.detected, c.path);
        EXPECT_EQ (identity.hostType, c.hostType) << c.path;
        EXPECT_EQ (identity.hostIsCubase, c.hostIsCubase) << c.path;
        // Takes the corrected type, not c.detected, so that Studio Pro detected as UnknownHost
        // still gets the studioOne code. The path is needed again because no host type stands for
        // LUNA.
        EXPECT_EQ (toDeviceHostCode (identity.hostType, c.path), c.code) << c.path;
    }
}

TEST (HostIdentification, LatencyGuardHostsAreLiveFlStudioAndReaper)
{
    // Counts through the enum's integer values, since an enum has no iteration of its own. A type
    // numbered below UnknownHost or above WaveBurner would not be checked here.
    for (auto type = static_cast<int> (HostType::UnknownHost); type <= static_cast<int> (HostType::WaveBurner); ++type)
    {
        const auto host = static_cast<HostType> (type);
        // The range comparison relies on the Live types being numbered without a gap from
        // AbletonLive6 to AbletonLiveGeneric. Another host's type inserted between them would be
        // expected to be a guard host too.
        const auto expected = (host >= HostType::AbletonLive6 && host <= HostType::AbletonLiveGeneric)
                           || host == HostType::FruityLoops || host == HostType::Reaper;
        EXPECT_EQ (isLatencyGuardHost (host), expected) << type;
    }
}
