#pragma once

#include <cstdint>
#include <mutex>

#include <juce_core/juce_core.h>

#include "VersionNumber.h"

/** The maker's version server, used unless QTAVO_VERSION_SERVER names another one. */
inline constexpr const char* defaultVersionServer = "https://versions.q-tavo.com/";

/** Environment variable that points the version check at another server (tests, staging). */
inline constexpr const char* versionServerVariable = "QTAVO_VERSION_SERVER";

/** An answer longer than this is not a version number: it counts as no answer. */
inline constexpr int maxVersionAnswerBytes = 256;

/** Connection time-out of one request; it also bounds how long a silent server holds the thread. */
inline constexpr int versionRequestTimeoutMs = 4000;

/** The version requests of one update-check thread, as another thread ends them: once cancelled,
    the request under way stops waiting on the network at once and no later one starts. A server
    that is silent, or trickles its answer, holds a request for seconds; a processor going away
    must not wait for it. */
class VersionRequests
{
public:
    /** Ends the request under way, if any, and every later one. Any thread; does not wait. */
    void cancel();

    /** Marks a stream as the request under way for the life of this object; a stream of requests
        already cancelled is cancelled at once. */
    class UnderWay
    {
    public:
        UnderWay (VersionRequests& requests, juce::WebInputStream& stream);
        ~UnderWay();

    private:
        VersionRequests& requests;
        JUCE_DECLARE_NON_COPYABLE (UnderWay)
    };

private:
    std::mutex lock;
    juce::WebInputStream* current = nullptr;
    bool cancelled = false;
};

/** The server's base address ("scheme://host[:port][/prefix]/"), from QTAVO_VERSION_SERVER when
    that holds an http or https address, else the default; always ends with "/". The value "off"
    gives the empty text: no request is ever made (machines without a network, most tests). */
juce::String versionServerFromEnvironment();

/** One GET of "<server>versionchecker.php?software=3", or "?firmware=2" for model 2 and
    "?firmware=1" for every other model. The body trimmed when the server answered 200 with at
    most maxVersionAnswerBytes; the empty text on anything else, and at once for an empty server.
    Blocks until done, or until the requests are cancelled. */
juce::String fetchVersionText (bool software, std::int32_t model, const juce::String& server, VersionRequests& requests);

/** The information line of a connected device, for example "Ostro II - FW 1.4". */
juce::String makeFirmwareText (std::int32_t model, const VersionNumber& version);

/** The status line while a stream the driver ended is claimed again, the next claim this many
    seconds away. */
juce::String makeStreamRecoveryText (std::int32_t model, int seconds);

/** The notice of newer firmware for a device. */
juce::String makeFirmwareUpdateText (std::int32_t model, const VersionNumber& latest, const VersionNumber& current);
