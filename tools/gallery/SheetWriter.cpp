/*
 * Supplies the shared label font and the PNG output.
 */
#include "SheetWriter.h"

#include "editor/Fonts.h"

#include <iostream>

namespace Sheet
{
juce::Font labelFont()
{
    return makeArialFont (12.0f);
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so an old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
    {
        std::cerr << "cannot write " << file.getFullPathName() << '\n';
        return false;
    }
    return true;
}
}
