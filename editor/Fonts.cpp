#include "Fonts.h"

#include "ResourceLookup.h"

namespace
{
// Without Arial the framework would draw with whatever face the system offers for an unknown
// name, or with none on a bare machine.
const juce::String& arialTypefaceName()
{
    static const juce::String name = juce::Font::findAllTypefaceNames().contains ("Arial") ? "Arial" : "Liberation Sans";
    return name;
}
} // namespace

juce::Typeface::Ptr createEmbeddedTypeface (const char* resourceName)
{
    int size = 0;
    const auto* data = getNamedResource (resourceName, size);
    jassert (data != nullptr && size > 0);
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

juce::Font makeArialFont (float height, int styleFlags)
{
    return { arialTypefaceName(), height, styleFlags };
}

juce::Font makeSemiBoldFont (float height)
{
    static const juce::Typeface::Ptr typeface = createEmbeddedTypeface ("PoppinsSemiBold_ttf");
    return juce::Font (typeface).withHeight (height);
}

juce::Font makeRegularFont (float height)
{
    static const juce::Typeface::Ptr typeface = createEmbeddedTypeface ("PoppinsRegular_ttf");
    return juce::Font (typeface).withHeight (height);
}
