/*
 * The command line of the gallery tool: the first argument picks the kind of sheet, the second the
 * output file or folder. The editor and wizard sheets write their own files into a folder, while
 * artwork and fonts return one image that main writes. The exit code is 0 on success, 1 when
 * output fails and 2 for wrong arguments.
 */
#include "ArtworkSheet.h"
#include "EditorSheet.h"
#include "FontSheet.h"
#include "SheetWriter.h"
#include "WizardSheet.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: qtavo-gallery artwork OUT.png\n"
                 "       qtavo-gallery fonts OUT.png [SCALE]\n"
                 "       qtavo-gallery editor OUT_DIR [--scale SCALE]   (scales 1 and 2 without --scale)\n"
                 "       qtavo-gallery wizard OUT_DIR\n";
    return 2;
}

bool readScale (const char* text, float& scale)
{
    // Text that is not a number reads as 0 and so fails the range check. The value is stored even
    // when it is refused.
    scale = juce::String (text).getFloatValue();
    if (scale >= 0.5f && scale <= 4.0f)
        return true;
    std::cerr << "SCALE must lie between 0.5 and 4\n";
    return false;
}

int writeEditor (const juce::File& folder, int argc, char** argv)
{
    std::vector<float> scales { 1.0f, 2.0f };
    if (argc == 5)
    {
        // A given scale replaces the 1 at the front, and the resize below drops the 2, so "--scale
        // 1.5" leaves just 1.5.
        if (juce::String (argv[3]) != "--scale" || ! readScale (argv[4], scales.front()))
            return usage();
        scales.resize (1);
    }
    else if (argc != 3)
        return usage();

    // The windows' processors would otherwise ask the version server; the sheets show no answer.
    setenv ("QTAVO_VERSION_SERVER", "off", 0);

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << '\n';
        return 1;
    }
    for (const auto scale : scales)
        if (! writeEditorSheets (folder, scale))
            return 1;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3 || argc > 5)
        return usage();

    const juce::String sheet (argv[1]);
    // A relative path is taken from the working directory; an absolute one is used as it is.
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    // Has to live until main returns, because the sheets use JUCE's fonts and components. The
    // image is declared later and so is released first.
    const juce::ScopedJuceInitialiser_GUI framework;

    if (sheet == "editor")
        return writeEditor (out, argc, argv);
    if (sheet == "wizard")
    {
        if (argc != 3)
            return usage();
        if (! out.createDirectory())
        {
            std::cerr << "cannot create " << out.getFullPathName() << '\n';
            return 1;
        }
        return writeWizardSheets (out) ? 0 : 1;
    }

    juce::Image image;
    if (sheet == "artwork" && argc == 3)
        image = renderArtworkSheet();
    else if (sheet == "fonts" && argc <= 4)
    {
        auto scale = 1.0f;
        // readScale has already printed the reason, so the usage text is not added.
        if (argc == 4 && ! readScale (argv[3], scale))
            return 2;
        image = renderFontSheet (scale);
    }
    else
        return usage();

    if (! Sheet::writePng (image, out))
        return 1;
    std::cout << out.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
