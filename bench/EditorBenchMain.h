#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>

#include <juce_events/juce_events.h>

/** The main program of a benchmark of the plug-in window: the framework is up (and the version
    server off) while the benchmarks are registered and run. */
inline int runEditorBenchmarks (int argc, char** argv, const std::function<void()>& registerBenchmarks)
{
    ::setenv ("QTAVO_VERSION_SERVER", "off", 0);
    const juce::ScopedJuceInitialiser_GUI framework;
    registerBenchmarks();

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
