/*
 * Sends link clicks through one replaceable opener shared by the whole program, and to the default
 * browser while none is set.
 */
#include "LinkOpener.h"

namespace LinkOpener
{
namespace
{
Opener& currentOpener()
{
    static Opener opener;
    return opener;
}
} // namespace

void open (const juce::URL& url)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto& opener = currentOpener())
        opener (url);
    else
        url.launchInDefaultBrowser();
}

ScopedLinkOpener::ScopedLinkOpener (Opener replacement)
    : previous (std::exchange (currentOpener(), std::move (replacement)))
{
}

ScopedLinkOpener::~ScopedLinkOpener()
{
    // Puts back whatever was there before, so nested replacements must end in the reverse order of
    // their creation.
    currentOpener() = std::move (previous);
}
} // namespace LinkOpener

void OpenedLink::setLinkUrl (const juce::URL& link)
{
    address = link.toString (true);
    setTooltip ({});
}

void OpenedLink::clicked()
{
    if (const auto link = getLinkUrl(); link.isWellFormed())
        LinkOpener::open (link);
}
