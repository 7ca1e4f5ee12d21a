#include "EditorWindow.h"

#include <iostream>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
/** Xlib's default handler ends the process on any error. A console program gets no handler from
    the framework, and on a display without a window manager (a virtual one) the framework's
    window properties name atoms that do not exist: harmless, so they are let pass. */
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

/** The display's pixels in the rectangle, read from the root window, which holds whatever child
    windows cover it. A null image when the display cannot be read. */
juce::Image readScreen (juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    juce::Image image;
    if (auto* pixels = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                  (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (pixels, x, y);
                out.setPixelColour (x, y, juce::Colour ((juce::uint8) ((pixel & pixels->red_mask) >> 16),
                                                        (juce::uint8) ((pixel & pixels->green_mask) >> 8),
                                                        (juce::uint8) (pixel & pixels->blue_mask)));
            }

        XDestroyImage (pixels);
    }

    XCloseDisplay (display);
    return image;
}
} // namespace

EditorWindow::EditorWindow (juce::AudioPluginInstance& pluginToShow)
    : plugin (pluginToShow), editor (plugin.createEditorIfNeeded())
{
    if (editor == nullptr)
        return;

    XSetErrorHandler (ignoreXError);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
}

EditorWindow::~EditorWindow()
{
    // The view must go before the plug-in that made it.
    if (editor != nullptr)
        plugin.editorBeingDeleted (editor.get());
    editor.reset();
}

bool EditorWindow::saveScreenshot (const juce::File& file) const
{
    if (editor == nullptr)
    {
        std::cerr << "the plug-in opened no window" << std::endl;
        return false;
    }

    const auto image = readScreen (editor->getScreenBounds());
    if (image.isNull())
    {
        std::cerr << "cannot read the display" << std::endl;
        return false;
    }

    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
    {
        std::cerr << "cannot write " << file.getFullPathName() << std::endl;
        return false;
    }

    std::cout << "screenshot: " << image.getWidth() << " x " << image.getHeight() << " -> " << file.getFullPathName() << std::endl;
    return true;
}
