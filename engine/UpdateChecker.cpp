#include "UpdateChecker.h"

#include "PluginAudioProcessor.h"

namespace
{
    /** Longer than the thread can take once cancelled: a cancelled request returns at once, and
        one the platform's client could not cut short still ends within its connection time-out
        and the client's low-speed limit on the body. Only a client call that never returns runs
        into it, and then the thread is ended rather than the host held. */
    constexpr int checkerStopTimeoutMs = 2 * versionRequestTimeoutMs;
}

UpdateChecker::UpdateChecker (PluginAudioProcessor& processorToServe)
    : juce::Thread ("Q-TAVO update check"),
      processor (processorToServe)
{
}

UpdateChecker::~UpdateChecker()
{
    stop();
}

void UpdateChecker::start()
{
    startThread();
}

void UpdateChecker::requestSoftwareCheck()
{
    softwareCheckPending.exchange (true);
    notify();
}

void UpdateChecker::requestFirmwareCheck (std::int32_t model, std::uint32_t firmwareWord, bool showNow)
{
    firmwareCheckModel.exchange (model);
    firmwareCheckVersion[0].exchange ((std::int32_t) (firmwareWord & 0xFFFFu));
    firmwareCheckVersion[1].exchange ((std::int32_t) (firmwareWord >> 16));
    firmwareCheckShowNow.exchange (showNow);
    firmwareCheckPending.exchange (true);
    notify();
}

void UpdateChecker::requestFirmwarePrefetch()
{
    if (firmwarePrefetchRequested.exchange (true))
        return;

    firmwarePrefetchPending.exchange (true);
    notify();
}

juce::String UpdateChecker::fetchVersionText (bool software, std::int32_t model)
{
    return ::fetchVersionText (software, model, versionServer, versionRequests);
}

void UpdateChecker::cancel()
{
    signalThreadShouldExit();
    versionRequests.cancel();
    notify();
}

void UpdateChecker::stop()
{
    cancel();
    stopThread (checkerStopTimeoutMs);
}

void UpdateChecker::run()
{
    updateCheckLoop();
}

void UpdateChecker::updateCheckLoop()
{
    for (;;)
    {
        if (! threadShouldExit())
            wait (-1);

        if (threadShouldExit())
            return;

        if (softwareCheckPending.exchange (false))
            processor.runVersionCheck (true, 0, 0, true);

        if (firmwareCheckPending.exchange (false) && ! threadShouldExit())
        {
            const auto word = ((std::uint32_t) firmwareCheckVersion[1].load() << 16)
                            | ((std::uint32_t) firmwareCheckVersion[0].load() & 0xFFFFu);
            processor.runVersionCheck (false, firmwareCheckModel.load(), word, firmwareCheckShowNow.load());
        }

        if (firmwarePrefetchPending.exchange (false))
        {
            for (const auto model : { DeviceModel::ostroII, DeviceModel::kavel })
            {
                if (threadShouldExit())
                    break;

                if (juce::String cached; ! processor.getCachedFirmwareText ((std::int32_t) model, cached))
                    processor.fetchLatestFirmwareText ((std::int32_t) model);
            }
        }
    }
}
