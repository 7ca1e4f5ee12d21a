#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <juce_core/juce_core.h>

#include "VersionCheck.h"

class PluginAudioProcessor;

/** The processor's update-check thread: it sleeps until a request arrives, then runs the
    processor's version and firmware checks, so every server request waits here and nowhere else.

    Requests are flags taken with an exchange, so one that arrives while a check runs makes the
    next wait return at once, and of several firmware checks asked for meanwhile only the latest
    is served. Going away cancels the request under way: a processor never waits on the network.
*/
class UpdateChecker : private juce::Thread
{
public:
    explicit UpdateChecker (PluginAudioProcessor& processor);
    ~UpdateChecker() override;

    void start();

    // Requests, from any thread
    void requestSoftwareCheck();
    void requestFirmwareCheck (std::int32_t model, std::uint32_t firmwareWord, bool showNow);
    /** At most once per checker: a later request does nothing. */
    void requestFirmwarePrefetch();

    /** The server's answer to one query ("" on any failure), through requests that cancel()
        ends. Blocks until done. */
    juce::String fetchVersionText (bool software, std::int32_t model);

    /** Ends the request under way and every later one, and tells the thread to leave. Any
        thread; does not wait. */
    void cancel();

    /** cancel(), then waits for the thread. Message thread. */
    void stop();

private:
    void run() override;
    void updateCheckLoop();

    PluginAudioProcessor& processor;

    /** Read once here, so that the thread never touches the environment. */
    const juce::String versionServer = versionServerFromEnvironment();
    VersionRequests versionRequests;

    std::atomic<bool> softwareCheckPending { true };
    std::atomic<bool> firmwareCheckPending { false };
    std::atomic<std::int32_t> firmwareCheckModel { 0 };
    std::array<std::atomic<std::int32_t>, 2> firmwareCheckVersion {};   // major, minor
    std::atomic<bool> firmwareCheckShowNow { false };
    std::atomic<bool> firmwarePrefetchRequested { false };
    std::atomic<bool> firmwarePrefetchPending { false };

    friend class UpdateCheckerTestAccess;   // tests see which requests wait

    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};
