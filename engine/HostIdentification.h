#pragma once

#include <cstdint>

#include <juce_audio_processors/juce_audio_processors.h>

#include "QTavoProtocol.h"

/** Which host the plug-in runs in, as the sync engine needs to know it.

    The host type is the framework's detected type with two fixes: Nuendo counts as Cubase, and a
    host application whose file name contains "Studio Pro" counts as Studio One. Everything here
    is a pure function of the detected type and the host application's path, so every host can
    be identified on any platform.
*/
using HostType = juce::PluginHostType::HostType;

struct HostIdentity
{
    HostType hostType = HostType::UnknownHost;
    bool hostIsCubase = false;  // the raw type was one of the Cubase versions (not Nuendo)
};

HostIdentity identifyHost (HostType detectedType, const juce::String& hostPath);

/** The code the plug-in writes into the shared block and the host-code word. */
DeviceHostCode toDeviceHostCode (HostType hostType, const juce::String& hostPath);
/** The same, with LUNA already recognised: free of allocation, for the audio thread. */
DeviceHostCode deviceHostCodeOf (HostType hostType, bool hostIsLuna) noexcept;

bool isCubaseFamily (HostType) noexcept;
bool isNuendoFamily (HostType) noexcept;
bool isAbletonLive (HostType) noexcept;

/** Ableton Live, FL Studio and REAPER: the Plugin Latency Guard applies and every instance of the
    process reports the same latency. */
bool isLatencyGuardHost (HostType) noexcept;

/** LUNA is recognised by its application's file name (a folder called "Luna" changes nothing). */
bool isLunaHost (const juce::String& hostPath);

/** Studio One's successor calls itself "Studio Pro" in its application's file name. */
bool isStudioProHost (const juce::String& hostPath);
