/*
 * Pins down the text and addresses the editor derives from its state: help links, the bottom
 * band's message and the captions of the device tiles. The tests are tables of input and exact
 * expected string, run through free functions, so no editor or processor object has to be built.
 * The link tests build on each other: host and device become fixed words, those words form a
 * query, and the bottom band picks an address by its kind.
 */
#include <gtest/gtest.h>

#include "editor/BottomBandText.h"
#include "editor/DeviceCaptions.h"
#include "editor/HelpLinks.h"
#include "engine/PluginAudioProcessor.h"

namespace
{
using HelpLinks::Context;
using Kind = PluginAudioProcessor::BottomBandDisplayModel::Kind;

// Prefixed to the expected paths below, so the tables need no change when the site address does.
const juce::String site = HelpLinks::siteAddress;

TEST (HelpLinks, TroubleshootingAddressCarriesTheSituationAsFixedWords)
{
    struct Case { Context context; const char* expected; };
    // Kavel has a page of its own and then needs no device parameter, but that holds just while
    // the last field is true. With it false the same model gives the common page and device=none,
    // whereas a true field with DeviceModel::none gives device=unknown.
    const Case cases[] = {
        { { HostType::Reaper, false, DeviceModel::ostroII, true }, "/q-tavo-help-troubleshooting?daw=reaper&device=ostro-ii&os=windows" },
        { { HostType::Reaper, false, DeviceModel::kavel, true }, "/q-tavo-help-troubleshooting-kavel?daw=reaper&os=windows" },
        { { HostType::Reaper, false, DeviceModel::kavel, false }, "/q-tavo-help-troubleshooting?daw=reaper&device=none&os=windows" },
        { { HostType::AbletonLive10, false, DeviceModel::metraxa, true }, "/q-tavo-help-troubleshooting?daw=ableton&device=metraxa&os=windows" },
        { { HostType::SteinbergCubaseGeneric, false, DeviceModel::none, true }, "/q-tavo-help-troubleshooting?daw=cubase&device=unknown&os=windows" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (HelpLinks::makeHelpUrl (HelpLinks::troubleshootingPath, c.context), site + c.expected) << c.expected;
}

TEST (HelpLinks, HostWordsFollowTheRecordedHostType)
{
    struct Case { HostType host; bool luna; const char* word; };
    // The luna flag matters for Reason and UnknownHost, which both become "luna" with it. A host
    // recognised as Reaper keeps its own word even when the flag is set.
    const Case cases[] = {
        { HostType::AbletonLive6, false, "ableton" },          { HostType::AbletonLiveGeneric, false, "ableton" },
        { HostType::AvidProTools, false, "pro-tools" },        { HostType::BitwigStudio, false, "bitwig" },
        { HostType::FruityLoops, false, "fl-studio" },         { HostType::Reaper, false, "reaper" },
        { HostType::SteinbergCubase5, false, "cubase" },       { HostType::SteinbergCubaseGeneric, false, "cubase" },
        { HostType::StudioOne, false, "studio-one" },          { HostType::Reason, false, "reason" },
        { HostType::Reason, true, "luna" },                    { HostType::UnknownHost, true, "luna" },
        { HostType::Reaper, true, "reaper" },                  { HostType::UnknownHost, false, "unknown" },
        { HostType::AppleLogic, false, "unknown" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (HelpLinks::dawSlug (c.host, c.luna), c.word) << c.word << " " << (int) c.host;
}

TEST (HelpLinks, BottomBandAddressesByKind)
{
    const Context ostro { HostType::Reaper, false, DeviceModel::ostroII, true };
    struct Case { int kind; bool allKavel; juce::String expected; };
    // Kinds are plain integers here, so values outside the handled range (5 and -1) can be tried;
    // like kind 0 they must give an empty string, meaning no link. The allKavel flag switches the
    // download page for kind 1, and kind 4 takes its query from the context.
    const Case cases[] = {
        { 0, false, {} },
        { 1, false, site + "/q-tavo-download-newest-version" },
        { 1, true, site + "/q-tavo-download-newest-version-kavel" },
        { 2, false, site + "/q-tavo-download-newest-ostro-fw" },
        { 3, true, site + "/q-tavo-download-newest-kavel-fw" },
        { 4, false, site + "/q-tavo-help-troubleshooting?daw=reaper&device=ostro-ii&os=windows" },
        { 5, false, {} },
        { -1, false, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (HelpLinks::makeBottomBandUrl (c.kind, ostro, c.allKavel), c.expected) << c.kind;
}

TEST (BottomBandText, ConnectedUnitIsWorkedIntoTheText)
{
    struct Case { const char* text; std::int32_t kind; const char* name; const char* label; const char* expected; };
    // A text that already starts with the device name, in any letter case, is not given it twice;
    // a label is inserted after the name, so "Ostro II - FW 1.4" with label "B" becomes "Ostro II
    // B - FW 1.4". Otherwise name and label go in front with " - ". An empty text becomes the
    // labelled name, or stays empty when there is no label. News of a plugin version concerns no
    // device and passes unchanged.
    const Case cases[] = {
        { "Ostro II - FW 1.4", Kind::information, "Ostro II", "B", "Ostro II B - FW 1.4" },
        { "FW 1.4", Kind::information, "Ostro II", "B", "Ostro II B - FW 1.4" },
        { "", Kind::information, "Kavel", "Desk", "Kavel Desk" },
        { "FW 1.4", Kind::information, "Metraxa", "", "Metraxa - FW 1.4" },
        { "metraxa FW 1.4", Kind::information, "Metraxa", "", "metraxa FW 1.4" },
        { "New version 2.0 available", Kind::newPluginVersion, "Metraxa", "", "New version 2.0 available" },
        { "New firmware 1.5", Kind::newFirmware, "Metraxa", "", "Metraxa - New firmware 1.5" },
        { "", Kind::information, "Metraxa", "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (withDeviceName (c.text, c.kind, c.name, c.label), c.expected) << c.expected;
}

TEST (DeviceCaptions, AlikeCaptionsAreNumberedInSlotOrderAndLabelsTellUnitsApart)
{
    using M = DeviceModel;
    struct Case { std::vector<ListedDevice> devices; std::vector<juce::String> captions; };
    // Numbers count devices with the same name and label, and are not slot numbers: slots 2 and 7
    // give "Metraxa (1)" and "Metraxa (2)". A caption that occurs once gets no number, and neither
    // do unknown devices, including a model value outside the enum's named ones such as 7.
    const Case cases[] = {
        { { { 0, M::ostroII, "" }, { 1, M::ostroII, "" } }, { "Ostro II (1)", "Ostro II (2)" } },
        { { { 0, M::ostroII, "A" }, { 1, M::ostroII, "B" } }, { "Ostro II A", "Ostro II B" } },
        { { { 0, M::ostroII, "A" }, { 3, M::ostroII, "" }, { 4, M::ostroII, "A" } }, { "Ostro II A (1)", "Ostro II", "Ostro II A (2)" } },
        { { { 0, M::none, "" }, { 1, (M) 7, "" } }, { "Unknown device", "Unknown device" } },
        { { { 2, M::metraxa, "" }, { 5, M::kavel, "" }, { 7, M::metraxa, "" } }, { "Metraxa (1)", "Kavel", "Metraxa (2)" } },
        { {}, {} },
    };

    // The failure message checks for an empty list first, because calling front() on an empty
    // vector is undefined.
    for (const auto& c : cases)
        EXPECT_EQ (makeTileCaptions (c.devices), c.captions) << (c.captions.empty() ? juce::String() : c.captions.front());
}
} // namespace
