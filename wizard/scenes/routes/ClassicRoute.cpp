// Which routing page the classic look shows for the host and the source.

#include "wizard/scenes/classic/ClassicSkin.h"
#include "wizard/scenes/framework/MoveClipRoute.h"

namespace AutoDetect
{
// Fills the backdrop, then hands over to a single page: the tests run in order and the first match
// returns.
void ClassicSkin::paintRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets) const
{
    g.setColour (palette.backdrop);
    g.fillRect (area);

    // Tested before the MIDI case, so FL Studio gets its own page for either kind of source.
    if (daw == Daw::flStudio)
        return paintFlStudioRoute (g, area, phase);
    // Both conditions must hold. A MIDI recording in Cubase for which isMoveClipRoute() is false
    // goes on to paintCubaseRoute, which itself turns to the MIDI-input page.
    if (isMidi() && isMoveClipRoute())
        return paintMoveClipRoute (*this, g, area, phase, assets, palette.accent);

    // Hosts whose case just breaks fall through to the default page.
    switch (daw)
    {
        case Daw::cubase:    return paintCubaseRoute (g, area, phase, assets);
        case Daw::proTools:  return paintProToolsRoute (g, area, phase, assets);
        case Daw::reaper:    return paintReaperRoute (g, area, phase, assets);
        case Daw::reason:    return paintReasonRoute (g, area, phase, assets);
        case Daw::studioOne: return paintStudioOneRoute (g, area, phase, assets);
        case Daw::unknown:
        case Daw::ableton:
        case Daw::bitwig:
        case Daw::flStudio:
        case Daw::luna:      break;
    }
    paintDefaultRoute (g, area, phase, assets);
}
} // namespace AutoDetect
