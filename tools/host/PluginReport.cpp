#include "PluginReport.h"

#include <iostream>

namespace
{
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
}
