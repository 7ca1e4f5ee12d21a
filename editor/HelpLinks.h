#pragma once

#include <juce_core/juce_core.h>

#include "engine/HostIdentification.h"

/** The addresses of the maker's help site: downloads, troubleshooting and the settling help.

    Query values are chosen from fixed words only, so nothing the host or a unit reports ever
    reaches an address; the framework escapes them all the same.
*/
namespace HelpLinks
{
/** The help site's secure address, without the trailing slash. */
extern const char* const siteAddress;

extern const char* const newestVersionPath;
extern const char* const ostroFirmwarePath;
extern const char* const kavelFirmwarePath;
extern const char* const troubleshootingPath;
extern const char* const calibrationTakingTooLongPath;

/** What the help site is told about the plug-in's situation. */
struct Context
{
    HostType hostType = HostType::UnknownHost;
    bool hostIsLuna = false;
    DeviceModel model = DeviceModel::none;
    bool connected = false;
};

/** The status line's kinds, with the editor's own kind for the help button. */
enum class LinkKind : int { none = 0, newPluginVersion = 1, newFirmware = 2, newKavelFirmware = 3, troubleshooting = 4 };

juce::String dawSlug (HostType hostType, bool hostIsLuna);
juce::String deviceSlug (DeviceModel model);
/** This build is for Windows hosts; the site's pages are the same for every platform otherwise. */
juce::String osSlug();

/** The path's address with the query daw, device and os; with a Kavel connected, the path's
    Kavel page and the query daw and os. */
juce::String makeHelpUrl (const juce::String& path, const Context& context);

/** The address behind a status line of the given kind: empty for plain information (and any
    kind outside the known ones). */
juce::String makeBottomBandUrl (int kind, const Context& context, bool allKavel);
} // namespace HelpLinks
