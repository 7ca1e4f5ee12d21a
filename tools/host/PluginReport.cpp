/*
 * Prints a loaded plug-in's description, then its input buses, its output buses and its programs,
 * one line each, to stdout. Description and buses come from the framework's own plug-in object,
 * while the programs are asked of the VST3 component directly, through a visitor that is handed
 * the component. Nothing is kept between calls.
 */
#include "PluginReport.h"

#include <iostream>

// Must come before the include: it limits that header to the VST3 SDK's declarations, leaving out
// the SDK's source files.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

namespace
{
    /** The program lists the module's component announces, read as a VST3 host lists them for its
        preset menu (the framework's hosting shows programs only behind a program parameter). */
    void printPrograms (juce::AudioPluginInstance& plugin)
    {
        // The visitor is called back according to the plug-in's format. Only the VST3 callback is
        // overridden, so a plug-in of another format prints no programs.
        struct ProgramLister : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override
            {
                Steinberg::Vst::IUnitInfo* units = nullptr;
                auto* component = client.getIComponentPtr();

                // The null test comes first because the query is made through the pointer. A
                // successful query adds a reference to units, which the release() after the loops
                // gives back, so nothing between the two may return early.
                if (component == nullptr
                    || component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units) != Steinberg::kResultOk
                    || units == nullptr)
                    return;

                for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
                {
                    Steinberg::Vst::ProgramListInfo info {};

                    // A list that cannot be read is skipped, and the ones after it are still
                    // printed.
                    if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
                        continue;

                    // Programs are asked for from 0 and printed from 1. The count restarts with
                    // each list, so two lists of two programs print 1, 2, 1, 2.
                    for (Steinberg::int32 program = 0; program < info.programCount; ++program)
                    {
                        Steinberg::Vst::String128 name {};
                        // A program whose name cannot be read still gets its line, which keeps the
                        // numbering complete.
                        const auto found = units->getProgramName (info.id, program, name) == Steinberg::kResultOk;

                        std::cout << "program " << (program + 1) << ": "
                                  << (found ? "\"" + juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))) + "\""
                                            : juce::String ("no name"))
                                  << std::endl;
                    }
                }

                units->release();
            }
        };

        ProgramLister lister;
        // Visits before it returns, so the lister can live on the stack.
        plugin.getExtensions (lister);
    }

    void printBuses (juce::AudioPluginInstance& plugin, bool isInput)
    {
        for (int i = 0; i < plugin.getBusCount (isInput); ++i)
        {
            const auto* bus = plugin.getBus (isInput, i);

            // A disabled bus has no channels now; what it would carry is its last enabled layout.
            const auto channels = bus->isEnabled() ? bus->getNumberOfChannels() : bus->getLastEnabledLayout().size();

            std::cout << (isInput ? "input" : "output") << " bus " << (i + 1) << ": \""
                      << bus->getName() << "\", " << channels << (channels == 1 ? " channel, " : " channels, ")
                      << (bus->isEnabled() ? "enabled" : "disabled") << std::endl;
        }
    }
}

void printPluginReport (juce::AudioPluginInstance& plugin)
{
    const auto description = plugin.getPluginDescription();

    std::cout << "name: " << description.name << std::endl
              << "vendor: " << description.manufacturerName << std::endl
              << "version: " << description.version << std::endl
              << "format: " << description.pluginFormatName << std::endl
              << "accepts MIDI: " << (plugin.acceptsMidi() ? "yes" : "no") << std::endl;

    printBuses (plugin, true);
    printBuses (plugin, false);
    // Comes last; for a component without unit information the report simply ends after the buses.
    printPrograms (plugin);
}
