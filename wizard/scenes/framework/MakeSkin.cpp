#include "MakeSkin.h"

#include "wizard/scenes/classic/ClassicSkin.h"

namespace AutoDetect
{
std::unique_ptr<Skin> makeSkin (Daw daw, int source)
{
    // Ableton Live and Bitwig Studio are drawn in the classic look until they have their own.
    return std::make_unique<ClassicSkin> (source, daw);
}
} // namespace AutoDetect
