#include "ArtworkSheet.h"
#include "FontSheet.h"
#include "SheetWriter.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: qtavo-gallery artwork OUT.png\n"
                 "       qtavo-gallery fonts OUT.png [SCALE]\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3 || argc > 4)
        return usage();

    const juce::String sheet (argv[1]);
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    const juce::ScopedJuceInitialiser_GUI framework;

    juce::Image image;
    if (sheet == "artwork" && argc == 3)
        image = renderArtworkSheet();
    else if (sheet == "fonts")
    {
        const auto scale = argc == 4 ? juce::String (argv[3]).getFloatValue() : 1.0f;
        if (scale < 0.5f || scale > 4.0f)
        {
            std::cerr << "SCALE must lie between 0.5 and 4\n";
            return 2;
        }
        image = renderFontSheet (scale);
    }
    else
        return usage();

    if (! Sheet::writePng (image, out))
        return 1;
    std::cout << out.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
