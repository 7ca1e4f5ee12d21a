/*
 * Builds the web addresses behind the help and download links. makeBottomBandUrl() maps a link
 * kind to an address: downloads are plain paths on the site, while troubleshooting goes through
 * makeHelpUrl(), which adds the host, device and system as query parameters. The slug functions
 * supply those values and fall back to "unknown" for a host or model they don't list.
 */
#include "HelpLinks.h"

namespace HelpLinks
{
const char* const siteAddress = "https://help.q-tavo.com";

const char* const newestVersionPath = "q-tavo-download-newest-version";
const char* const ostroFirmwarePath = "q-tavo-download-newest-ostro-fw";
const char* const kavelFirmwarePath = "q-tavo-download-newest-kavel-fw";
const char* const troubleshootingPath = "q-tavo-help-troubleshooting";
const char* const calibrationTakingTooLongPath = "q-tavo-help-calibration-taking-too-long";

namespace
{
juce::String addressOf (const juce::String& path)
{
    return juce::String (siteAddress) + "/" + path;
}
} // namespace

juce::String dawSlug (HostType hostType, bool hostIsLuna)
{
    // The first match wins, so hostIsLuna counts only when none of the host types tested before it
    // fits.
    if (isAbletonLive (hostType))             return "ableton";
    if (hostType == HostType::AvidProTools)   return "pro-tools";
    if (hostType == HostType::BitwigStudio)   return "bitwig";
    if (hostType == HostType::FruityLoops)    return "fl-studio";
    if (hostType == HostType::Reaper)         return "reaper";
    if (isCubaseFamily (hostType))            return "cubase";
    if (hostType == HostType::StudioOne)      return "studio-one";
    if (hostIsLuna)                           return "luna";
    if (hostType == HostType::Reason)         return "reason";
    return "unknown";
}

juce::String deviceSlug (DeviceModel model)
{
    switch (model)
    {
        case DeviceModel::metraxa: return "metraxa";
        case DeviceModel::ostroII: return "ostro-ii";
        case DeviceModel::kavel:   return "kavel";
        default:                   return "unknown";
    }
}

juce::String osSlug()
{
    return "windows";
}

juce::String makeHelpUrl (const juce::String& path, const Context& context)
{
    // The model matters only while connected. A connected Kavel has its own pages, so the path
    // gains "-kavel" and the device parameter is left out. An Ostro II keeps the plain path and
    // sends device=ostro-ii, and with nothing connected the device is "none".
    const auto kavel = context.connected && context.model == DeviceModel::kavel;
    auto url = juce::URL (addressOf (kavel ? path + "-kavel" : path))
                   .withParameter ("daw", dawSlug (context.hostType, context.hostIsLuna));

    if (! kavel)
        url = url.withParameter ("device", context.connected ? deviceSlug (context.model) : juce::String ("none"));

    // Passing true keeps the query parameters in the text; false would drop them.
    return url.withParameter ("os", osSlug()).toString (true);
}

juce::String makeBottomBandUrl (int kind, const Context& context, bool allKavel)
{
    // The kind arrives as a plain integer, and a value outside the listed ones ends in the default
    // case with an empty address. The context matters for troubleshooting only, and allKavel for
    // the plug-in download only.
    switch (static_cast<LinkKind> (kind))
    {
        case LinkKind::newPluginVersion: return addressOf (juce::String (newestVersionPath) + (allKavel ? "-kavel" : ""));
        case LinkKind::newFirmware:      return addressOf (ostroFirmwarePath);
        case LinkKind::newKavelFirmware: return addressOf (kavelFirmwarePath);
        case LinkKind::troubleshooting:  return makeHelpUrl (troubleshootingPath, context);
        case LinkKind::none:
        default:                         return {};
    }
}
} // namespace HelpLinks
