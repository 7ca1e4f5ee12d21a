#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

/** Where the window's links go: the system's browser, or, while a test holds a
    ScopedLinkOpener, the test's own recorder. */
namespace LinkOpener
{
using Opener = std::function<void (const juce::URL&)>;

void open (const juce::URL& url);

/** Replaces the opener for its lifetime (message thread only). */
class ScopedLinkOpener
{
public:
    explicit ScopedLinkOpener (Opener replacement);
    ~ScopedLinkOpener();

    ScopedLinkOpener (const ScopedLinkOpener&) = delete;
    ScopedLinkOpener& operator= (const ScopedLinkOpener&) = delete;

private:
    Opener previous;
};
} // namespace LinkOpener

/** A link that opens its address through LinkOpener, and never shows the address as its tooltip.
    It keeps the address itself rather than in the button's URL: the framework's URL assignment
    copies an empty post-data block with a null pointer, undefined behaviour. */
class OpenedLink : public juce::HyperlinkButton
{
public:
    void setLinkUrl (const juce::URL& link);
    juce::URL getLinkUrl() const { return juce::URL (address); }

    /** A click's effect, public so that it can be had without a mouse. */
    void clicked() override;

private:
    juce::String address;
};
