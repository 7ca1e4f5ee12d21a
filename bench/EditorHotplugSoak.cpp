// The window's 10 ms ticks while units come and go: a real processor on a device host of its
// own, blocks at the audio rate from a thread of their own, the window's timer on the message
// loop as a host runs it, and units plugged and unplugged meanwhile (the connected one too, so
// that the window follows disconnects, and a user picks a unit again from its tiles). No tick may
// wait on the device: the figure is the worst tick.
//
//   qtavo_bench_editor_hotplug [--seconds S]     (60 s unless told)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "DeviceLinkFixture.h"
#include "EditorStage.h"
#include "editor/PluginAudioProcessorEditor.h"

namespace
{
constexpr int ticksPerRefresh = 25;   // the window refreshes the connection every 25th tick
constexpr auto plugInterval = std::chrono::milliseconds (400);

/** The window, its timer's ticks timed. Made directly rather than through the processor, which
    makes only its own editor class; the window needs nothing else from that hand-over. */
class TimedEditor : public PluginAudioProcessorEditor
{
public:
    explicit TimedEditor (PluginAudioProcessor& p) : PluginAudioProcessorEditor (p), pluginProcessor (p) {}

    void timerCallback() override
    {
        const auto start = std::chrono::steady_clock::now();
        PluginAudioProcessorEditor::timerCallback();
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;

        ticksUs.push_back (took.count());
        if (ticksUs.size() % ticksPerRefresh != 0)
        {
            transportTicksUs.push_back (took.count());
            return;
        }

        // Connected or not as this refresh found it, against the last refresh.
        const auto connected = pluginProcessor.getSessionInfo().connected;
        const auto changed = connected != wasConnected;
        if (changed)
            ++(connected ? connects : disconnects);
        wasConnected = connected;
        (changed ? changeRefreshTicksUs : steadyRefreshTicksUs).push_back (took.count());
    }

    std::vector<double> ticksUs, transportTicksUs, steadyRefreshTicksUs, changeRefreshTicksUs;
    int connects = 0, disconnects = 0;

private:
    PluginAudioProcessor& pluginProcessor;
    bool wasConnected = false;
};

/** A user who chooses a unit in the window whenever none is connected, a moment after. */
class ChoosingUser : private juce::Timer
{
public:
    ChoosingUser (TimedEditor& w, PluginAudioProcessor& p) : window (w), processor (p)   { startTimer (100); }
    ~ChoosingUser() override   { stopTimer(); }

private:
    void timerCallback() override
    {
        if (processor.getSessionInfo().connected)
            return;
        for (auto* tile : shownTiles (window))
            if (tile->isEnabled())
                return tile->onClick();
    }

    TimedEditor& window;
    PluginAudioProcessor& processor;
};

/** Plugs and unplugs two units in turn on the device host, each change a moment after the last. */
class Plugger
{
public:
    explicit Plugger (std::string socket)
        : socketPath (std::move (socket)), thread ([this] { run(); })
    {
    }

    ~Plugger()
    {
        shouldExit = true;
        thread.join();
    }

    int changes() const noexcept   { return changesMade.load(); }
    int failures() const noexcept  { return failed.load(); }

private:
    std::string devctl (const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command { QTAVO_DEVCTL_PATH, "--socket", socketPath };
        command.insert (command.end(), arguments.begin(), arguments.end());
        const auto result = runCommand (command);
        failed += result.status == 0 ? 0 : 1;
        return result.output;
    }

    std::string plug (const char* spec)   { return std::to_string (std::strtoul (devctl ({ "plug", spec }).c_str(), nullptr, 10)); }

    void run()
    {
        const char* specs[] = { "metraxa,label=A", "ostro2,label=B" };
        std::string units[] = { plug (specs[0]), plug (specs[1]) };

        for (int step = 0; ! shouldExit; ++step)
        {
            std::this_thread::sleep_for (plugInterval);
            const auto unit = (step / 2) % 2;
            if (step % 2 == 0)
                devctl ({ "unplug", units[unit] });
            else
                units[unit] = plug (specs[unit]);
            ++changesMade;
        }
    }

    const std::string socketPath;
    std::atomic<bool> shouldExit { false };
    std::atomic<int> changesMade { 0 }, failed { 0 };
    std::thread thread;
};

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[std::min (values.size() - 1, static_cast<std::size_t> (fraction * static_cast<double> (values.size())))];
}

void printFigures (const char* name, const std::vector<double>& us)
{
    std::printf ("  %-22s %6zu ticks: median %7.1f us, p99 %7.1f us, p99.9 %7.1f us, worst %8.1f us\n", name, us.size(),
                 percentile (us, 0.5), percentile (us, 0.99), percentile (us, 0.999), percentile (us, 1.0));
}

double secondsToRun (int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string (argv[i]) == "--seconds")
            return std::atof (argv[i + 1]);
    return 60.0;
}
} // namespace

int main (int argc, char** argv)
{
    const auto seconds = secondsToRun (argc, argv);
    if (seconds <= 0.0)
    {
        std::fprintf (stderr, "usage: qtavo_bench_editor_hotplug [--seconds S]\n");
        return 2;
    }

    ::setenv ("QTAVO_VERSION_SERVER", "off", 0);
    char folder[] = "/tmp/qtavo-hotplug-bench-XXXXXX";
    if (::mkdtemp (folder) == nullptr)
        return 1;
    const std::string socketPath = std::string (folder) + "/devhost.sock";
    ::setenv ("QTAVO_DEVHOST_SOCKET", socketPath.c_str(), 1);

    int status = 0;
    {
        ChildProcess host ({ QTAVO_DEVHOST_PATH, "--socket", socketPath });
        if (const auto ready = host.readLine(); ! ready.has_value() || ! ready->starts_with ("serving"))
        {
            std::fprintf (stderr, "the device host did not start\n");
            return 1;
        }

        const juce::ScopedJuceInitialiser_GUI framework;
        auto processor = std::make_unique<PluginAudioProcessor>();
        processor->prepareToPlay (48000.0, 256);
        RealtimeAudio audio (*processor, 48000.0, 256);
        auto window = std::make_unique<TimedEditor> (*processor);

        {
            const Plugger plugger (socketPath);
            const ChoosingUser user (*window, *processor);
            juce::Timer::callAfterDelay (static_cast<int> (seconds * 1000.0), [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
            juce::MessageManager::getInstance()->runDispatchLoop();

            std::printf ("window ticks over %.0f s, units plugged or unplugged %d times (%d devctl failures); "
                         "the window saw %d connects and %d disconnects\n",
                         seconds, plugger.changes(), plugger.failures(), window->connects, window->disconnects);
            status = plugger.failures() == 0 && window->disconnects > 0 ? 0 : 1;
        }

        printFigures ("every tick", window->ticksUs);
        printFigures ("transport only", window->transportTicksUs);
        printFigures ("refresh, no change", window->steadyRefreshTicksUs);
        printFigures ("refresh, (dis)connect", window->changeRefreshTicksUs);

        window.reset();
        audio.stop();
        processor.reset();
        host.kill (SIGTERM);
        host.wait();
    }

    std::filesystem::remove_all (folder);
    return status;
}
