/*
 * Builds the full set of colours and names that a classic skin paints with. Each host with a look
 * of its own has a constant column, and the remaining hosts share the neutral one.
 * makeClassicPalette picks the column by host, turns its plain RGB numbers into opaque colours and
 * copies them by position into named fields. Nothing checks that positions and fields agree, so
 * the order of a column's numbers and the indices in that function must change together.
 */
#include "ClassicPalette.h"

#include <array>

namespace AutoDetect
{
namespace
{
/** One host's column of the palette: the 18 colours (opaque, RGB), the clip corner and the
    recording track's names. */
struct PaletteColumn
{
    // The entries have no names, so two swapped numbers still compile and only show as wrong
    // colours. A list that is too short also compiles, and its missing entries become black.
    std::array<juce::uint32, 18> rgb;
    float clipCornerRadius;
    // Both names point at string literals, which live as long as the program, so no column owns
    // memory.
    const char* audioTrackName;
    const char* midiTrackName;
};

// Colours in ClassicPalette's order: backdrop, transportBar, header, headerSelected, lane,
// lanesArea, rulerBar, rulerText, beatLine, barLine, text, textSelected, audioClip, midiClip,
// accent, recordLight, button, play.
const PaletteColumn cubaseColumn { { 0x26292C, 0x313435, 0x464749, 0x6F7072, 0x2F3234, 0x2A2D2F, 0x1D1F21, 0xC8CBCF, 0x36393C,
                                     0x4A4D50, 0xE6E8EA, 0xFFFFFF, 0x4F86C6, 0xB76FD1, 0x725BE5, 0xC90526, 0x5B5D60, 0x249124 },
                                   2.0f, "Audio 01", "MIDI 01" };
// Both sources get the same track name here, so only the clip colour tells audio from MIDI.
const PaletteColumn flStudioColumn { { 0x2A373F, 0x4E585E, 0x4E585E, 0x626C72, 0x42545F, 0x3B4D58, 0x2A373F, 0xC4CED4, 0x3B4D58,
                                       0x4A5D68, 0xE2E8EC, 0xFFFFFF, 0x8FB7CF, 0x7FC25B, 0xC3FF5A, 0xFF4D3A, 0x626C72, 0x9BEA5F },
                                     2.0f, "Track 1", "Track 1" };
const PaletteColumn proToolsColumn { { 0x282828, 0x2D2D2D, 0x2D2D2D, 0x3A3F47, 0x3A3A3A, 0x333333, 0x222222, 0xC8C8C8, 0x444444,
                                       0x555555, 0xDCDCDC, 0xFFFFFF, 0x5B82BF, 0x58A9A0, 0x5BBAF2, 0xFA675A, 0x515151, 0x3FBF5F },
                                     1.0f, "Audio 1", "MIDI 1" };
// The headers are light in this column, so its text colours are dark, unlike those of the other
// columns. A painter that puts text on a dark box needs another colour.
const PaletteColumn reaperColumn { { 0x333333, 0x333333, 0x818989, 0x9AA2A2, 0x3A3A3A, 0x333333, 0x2A2A2A, 0xC8C8C8, 0x404040,
                                     0x4C4C4C, 0x1E1E1E, 0x111111, 0x6F8DB0, 0x6FAE7A, 0x3FB58E, 0xD6413B, 0x6D7474, 0x7FD36A },
                                   2.0f, "Audio", "MIDI" };
const PaletteColumn reasonColumn { { 0x2B2B2B, 0x3A3A3A, 0x454545, 0x5A5A5A, 0x333333, 0x2E2E2E, 0x252525, 0xC8C8C8, 0x383838,
                                     0x4A4A4A, 0xDEDEDE, 0xFFFFFF, 0x7CB2E3, 0xE8B34A, 0xFF7A1A, 0xD84848, 0x60666B, 0x7FD36A },
                                   2.0f, "Audio Track 1", "MIDI Track 1" };
const PaletteColumn studioOneColumn { { 0x22262C, 0x2E343B, 0x363C45, 0x485261, 0x2D323A, 0x262A31, 0x1C1F24, 0xBFC6CF, 0x292E35,
                                        0x434A54, 0xD3D8DF, 0xFFFFFF, 0x3773BD, 0x57BF8E, 0x3E70BB, 0xC85B53, 0x393F44, 0x9BFF4F },
                                      3.0f, "Audio 1", "Inst 1" };
// Audio and MIDI clips share one colour, and the accent equals the text colour, so the source
// shows in the track name alone.
const PaletteColumn neutralColumn { { 0x161616, 0x1D1D1D, 0x232323, 0x333333, 0x1C1C1C, 0x181818, 0x121212, 0xB5B0A6, 0x1F1F1F,
                                      0x2E2E2E, 0xECE2D0, 0xFFFFFF, 0xB9B2A4, 0xB9B2A4, 0xECE2D0, 0xE5453B, 0x2C2C2C, 0x6FDC6F },
                                    3.0f, "Audio", "MIDI" };

const PaletteColumn& columnOf (Daw daw)
{
    // The switch lists every host without a default label, which lets a compiler that warns about
    // unhandled enum values point out a host added later.
    switch (daw)
    {
        case Daw::cubase:    return cubaseColumn;
        case Daw::flStudio:  return flStudioColumn;
        case Daw::proTools:  return proToolsColumn;
        case Daw::reaper:    return reaperColumn;
        case Daw::reason:    return reasonColumn;
        case Daw::studioOne: return studioOneColumn;
        case Daw::unknown:
        case Daw::ableton:
        case Daw::bitwig:
        case Daw::luna:      break;
    }
    return neutralColumn;
}
} // namespace

ClassicPalette makeClassicPalette (Daw daw)
{
    const auto& column = columnOf (daw);
    // The columns hold no alpha, and juce::Colour reads the top byte as alpha. 0x26292C becomes
    // 0xFF26292C; without the OR every colour would be fully transparent.
    auto colour = [&column] (size_t i) { return juce::Colour (0xFF000000 | column.rgb[i]); };

    ClassicPalette p;
    p.backdrop = colour (0);
    p.transportBar = colour (1);
    p.header = colour (2);
    p.headerSelected = colour (3);
    p.lane = colour (4);
    p.lanesArea = colour (5);
    p.rulerBar = colour (6);
    p.rulerText = colour (7);
    p.beatLine = colour (8);
    p.barLine = colour (9);
    p.text = colour (10);
    p.textSelected = colour (11);
    p.audioClip = colour (12);
    p.midiClip = colour (13);
    p.accent = colour (14);
    p.recordLight = colour (15);
    p.button = colour (16);
    p.play = colour (17);
    p.clipCornerRadius = column.clipCornerRadius;
    p.audioTrackName = column.audioTrackName;
    p.midiTrackName = column.midiTrackName;
    // The plug-in's own track has the same name in every host, so it is set here and not in the
    // columns.
    p.pluginTrackName = "Q-TAVO";
    return p;
}
} // namespace AutoDetect
