#include "PluginAudioProcessor.h"

#include "VersionCheck.h"

namespace
{
    using Kind = PluginAudioProcessor::BottomBandDisplayModel::Kind;

    constexpr std::int32_t kavel = (std::int32_t) DeviceModel::kavel;

    // Metraxa and Ostro II share one firmware line on the server; the Kavel has its own.
    size_t firmwareEntry (std::int32_t model) noexcept { return model == kavel ? 1 : 0; }

    bool isPlainText (const char* data, int size) noexcept
    {
        for (int i = 0; i < size; ++i)
            if (data[i] == 0 || (unsigned char) data[i] >= 0x80)
                return false;

        return true;
    }
}

juce::String versionServerFromEnvironment()
{
    auto server = juce::SystemStats::getEnvironmentVariable (versionServerVariable, {}).trim();

    if (server.equalsIgnoreCase ("off"))
        return {};

    if (! (server.startsWithIgnoreCase ("http://") || server.startsWithIgnoreCase ("https://")))
        server = defaultVersionServer;

    return server.endsWithChar ('/') ? server : server + "/";
}

void VersionRequests::cancel()
{
    const std::scoped_lock hold (lock);
    cancelled = true;

    if (current != nullptr)
        current->cancel();
}

VersionRequests::UnderWay::UnderWay (VersionRequests& requestsToJoin, juce::WebInputStream& stream)
    : requests (requestsToJoin)
{
    const std::scoped_lock hold (requests.lock);
    jassert (requests.current == nullptr);
    requests.current = &stream;

    if (requests.cancelled)
        stream.cancel();
}

VersionRequests::UnderWay::~UnderWay()
{
    const std::scoped_lock hold (requests.lock);
    requests.current = nullptr;
}

juce::String fetchVersionText (bool software, std::int32_t model, const juce::String& server, VersionRequests& requests)
{
    if (server.isEmpty())
        return {};

    const auto* query = software ? "software=3" : (model == kavel ? "firmware=2" : "firmware=1");

    // The stream is made here rather than by the address, which connects before it returns one:
    // only a stream held before it connects can be cancelled while it waits.
    juce::WebInputStream stream (juce::URL (server + "versionchecker.php?" + query), false);
    stream.withConnectionTimeout (versionRequestTimeoutMs)
          .withNumRedirectsToFollow (2)
          .withExtraHeaders ("User-Agent: Mozilla/5.0\r\n");

    const VersionRequests::UnderWay underWay (requests, stream);

    if (! stream.connect (nullptr) || stream.isError() || stream.getStatusCode() != 200)
        return {};

    // One byte past the limit tells a body that is too long from one that just fits; the rest
    // is never downloaded.
    char body[maxVersionAnswerBytes + 1];
    int size = 0;

    while (size < (int) sizeof (body))
    {
        const auto got = stream.read (body + size, (int) sizeof (body) - size);

        if (got <= 0)
            break;

        size += got;
    }

    // A transfer cut short (time-out, connection lost, cancelled) could leave a plausible prefix
    // such as "2.1".
    if (stream.isError())
        return {};

    if (size > maxVersionAnswerBytes || ! isPlainText (body, size))
        return {};

    return juce::String (body, (size_t) size).trim();
}

//==================================================================================================
void PluginAudioProcessor::requestSoftwareCheck()
{
    updateChecker.requestSoftwareCheck();
}

void PluginAudioProcessor::requestFirmwareCheck (std::int32_t model, std::uint32_t firmwareWord, bool enabled, bool showNow)
{
    if (enabled)
        updateChecker.requestFirmwareCheck (model, firmwareWord, showNow);
}

void PluginAudioProcessor::requestFirmwarePrefetch()
{
    updateChecker.requestFirmwarePrefetch();
}

bool PluginAudioProcessor::getCachedFirmwareText (std::int32_t model, juce::String& text) const
{
    std::shared_ptr<const juce::String> cached;
    {
        const std::lock_guard lock (displayTextLock);
        cached = latestFirmwareText[firmwareEntry (model)];
    }

    if (cached == nullptr)
        return false;

    text = *cached;
    return true;
}

juce::String PluginAudioProcessor::fetchLatestFirmwareText (std::int32_t model)
{
    VersionNumber latest;
    const auto text = VersionNumber::parse (updateChecker.fetchVersionText (false, model), false, latest)
                        ? latest.toString (false)
                        : juce::String();

    auto cached = std::make_shared<const juce::String> (text);
    const std::lock_guard lock (displayTextLock);
    latestFirmwareText[firmwareEntry (model)].swap (cached);
    return text;
}

void PluginAudioProcessor::runVersionCheck (bool isSoftware, std::int32_t model, std::uint32_t firmwareWord, bool showNow)
{
    if (isSoftware)
    {
        VersionNumber current, latest;
        VersionNumber::parse (JucePlugin_VersionString, true, current);

        if (VersionNumber::parse (updateChecker.fetchVersionText (true, model), true, latest)
            && latest.compare (current, true) > 0)
        {
            updateAvailable = true;
            publishBottomBand ("New Q-TAVO available: " + latest.toString (true), Kind::newPluginVersion);
        }

        // Set last, so whoever sees the check done also sees its notice.
        versionCheckDone = true;
        return;
    }

    if (firmwareWord == 0)
        return;

    const auto current = VersionNumber::fromFirmwareWord (firmwareWord);
    VersionNumber latest;

    if (! VersionNumber::parse (fetchLatestFirmwareText (model), false, latest))
        return;

    // Before the plug-in check has answered, only a fresh connect shows a firmware notice at once;
    // a plug-in update notice, once there, is never covered.
    if (latest.compare (current, false) > 0 && ! updateAvailable.load() && (showNow || versionCheckDone.load()))
        publishBottomBand (makeFirmwareUpdateText (model, latest, current),
                           model == kavel ? Kind::newKavelFirmware : Kind::newFirmware);
}
