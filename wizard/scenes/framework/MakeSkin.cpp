/*
 * Picks the skin class for a host; hosts without a case of their own share ClassicSkin, which
 * therefore also needs to be told the host.
 */
#include "MakeSkin.h"

#include "wizard/scenes/ableton/AbletonSkin.h"
#include "wizard/scenes/bitwig/BitwigSkin.h"
#include "wizard/scenes/classic/ClassicSkin.h"

namespace AutoDetect
{
std::unique_ptr<Skin> makeSkin (Daw daw, int source)
{
    switch (daw)
    {
        case Daw::ableton: return std::make_unique<AbletonSkin> (source);
        case Daw::bitwig: return std::make_unique<BitwigSkin> (source);
        default: return std::make_unique<ClassicSkin> (source, daw);
    }
}
} // namespace AutoDetect
