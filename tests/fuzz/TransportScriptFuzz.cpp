#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "tools/host/TransportScript.h"

namespace
{
    void require (bool condition)
    {
        if (! condition)
            std::abort();
    }
}

/** Any text parses without crashing into steps and errors that account for its lines, and each
    step prints back to a line that parses to the same command. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    const auto result = TransportScript::parse (text);
    const auto numLines = static_cast<int> (std::count (text.begin(), text.end(), '\n')) + 1;

    int previousLine = 0;

    for (const auto& step : result.steps)
    {
        require (step.line > previousLine && step.line <= numLines);
        previousLine = step.line;

        const auto reparsed = TransportScript::parse (TransportScript::toText (step.command));
        require (reparsed.succeeded() && reparsed.steps.size() == 1 && reparsed.steps[0].command == step.command);
    }

    previousLine = 0;

    for (const auto& error : result.errors)
    {
        require (error.line > previousLine && error.line <= numLines && ! error.message.empty());
        require (std::none_of (result.steps.begin(), result.steps.end(), [&error] (const auto& step) { return step.line == error.line; }));
        previousLine = error.line;
    }

    return 0;
}
