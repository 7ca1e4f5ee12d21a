// The route pages of Cubase, Studio One, the MIDI input of Cubase and Pro Tools, Reason and
// FL Studio: what each shows on both sides of its events, where the pointer is and whether it is
// pressed, how opaque their fading parts are painted, and their geometry in areas from nothing up
// to the whole window. Also where the pointer of the Bitwig Studio and Ableton Live route pictures
// clicks, and which row of every route picture's menus is painted lit.

#include "DrawnShapeQueries.h"
#include "PictureAreas.h"
#include "wizard/AutoDetectSource.h"
#include "wizard/scenes/ableton/AbletonSkin.h"
#include "wizard/scenes/bitwig/BitwigSkin.h"
#include "wizard/scenes/framework/MakeSkin.h"
#include "wizard/scenes/primitives/PopupMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <tuple>

using namespace AutoDetect;

namespace
{
// Where the wizard places its picture; the expected points below are worked out from it.
const juce::Rectangle<float> sceneArea { 24.0f, 42.0f, 452.0f, 156.0f };

struct Page
{
    Daw daw;
    int source;
    const char* name;
};

const Page pages[] = { { Daw::cubase, Source::audio, "Cubase side-chain" }, { Daw::cubase, Source::midi, "Cubase MIDI input" },
                       { Daw::proTools, Source::midi, "Pro Tools MIDI input" }, { Daw::studioOne, Source::audio, "Studio One" },
                       { Daw::reason, Source::audio, "Reason" }, { Daw::flStudio, Source::audio, "FL Studio audio" },
                       { Daw::flStudio, Source::midi, "FL Studio MIDI" } };

Picture routePage (Daw daw, int source, double phase)
{
    return [=] (juce::Graphics& g, juce::Rectangle<float> area)
    {
        SceneAssets assets;
        assets.artwork = juce::Image (juce::Image::ARGB, 32, 32, true);
        makeSkin (daw, source)->paintRoute (g, area, phase, assets);
    };
}

std::vector<DrawnShape> drawnAt (Daw daw, int source, double phase)
{
    return recordPicture (routePage (daw, source, phase), sceneArea);
}

bool isFill (const DrawnShape& s)
{
    return s.kind == DrawnShape::Kind::rectangle || s.kind == DrawnShape::Kind::pathBounds;
}

/** How many filled shapes are drawn in the colour, by its red, green and blue (any alpha). */
size_t countFills (const std::vector<DrawnShape>& shapes, juce::uint32 rgb)
{
    return (size_t) std::count_if (shapes.begin(), shapes.end(), [rgb] (const DrawnShape& s)
                                   { return isFill (s) && (s.colour.getARGB() & 0xffffff) == (rgb & 0xffffff) && s.colour.getAlpha() > 0; });
}

/** Whether a filled shape of exactly this colour covers the point. */
bool fillsAt (const std::vector<DrawnShape>& shapes, juce::uint32 argb, juce::Point<float> p)
{
    return std::any_of (shapes.begin(), shapes.end(), [&] (const DrawnShape& s)
                        { return isFill (s) && s.colour.getARGB() == argb && s.bounds.contains (p); });
}

TEST (RoutePages, NoNegativeSizeInAnyAreaAtAnyEvent)
{
    for (const auto& page : pages)
        for (const auto phase : { 0.0, 0.2, 0.35, 0.45, 0.55, 0.65, 0.75, 0.85, 0.999 })
        {
            SCOPED_TRACE (testing::Message() << page.name << " at phase " << phase);
            const auto faults = findInvertedGeometry (routePage (page.daw, page.source, phase));
            EXPECT_TRUE (faults.empty()) << faults.size() << " faults, the first: " << faults.front();
        }
}

TEST (RoutePages, ReasonDevicesAreEmptyWhenTheTabsLeaveNoRoom)
{
    // 23 high: the tabs take 6 + 11, the gap 5, and 1 is left for two devices 6 apart.
    const auto shapes = recordPicture (routePage (Daw::reason, Source::audio, 0.5), { 24.0f, 42.0f, 452.0f, 23.0f });
    EXPECT_TRUE (invertedShapes (shapes).empty());
    const auto rails = std::count_if (shapes.begin(), shapes.end(), [] (const DrawnShape& s)
                                      { return s.kind == DrawnShape::Kind::rectangle && s.colour.getARGB() == 0xff151515; });
    EXPECT_EQ (rails, 2);
    for (const auto& s : shapes)
    {
        if (s.kind == DrawnShape::Kind::rectangle && s.colour.getARGB() == 0xff151515)
        {
            EXPECT_EQ (s.bounds.getHeight(), 0.0f);
        }
    }
}

struct PointerCase
{
    const char* page;
    Daw daw;
    int source;
    double phase;
    juce::Point<float> tip;
    bool pressed;
};

TEST (RoutePages, PointerClicksTheControlsAtTheirPhases)
{
    const PointerCase cases[] = {
        { "side-chain button", Daw::cubase, Source::audio, 0.18, { 98.5f, 126.0f }, true },
        { "side-chain drop-down", Daw::cubase, Source::audio, 0.3, { 110.5f, 126.0f }, true },
        { "Add Side-Chain Source", Daw::cubase, Source::audio, 0.44, { 216.0f, 136.0f }, true },
        { "source menu row", Daw::cubase, Source::audio, 0.64, { 306.0f, 133.0f }, true },
        // After the window has gone the pointer stays where it left off instead of jumping back.
        { "Cubase rest", Daw::cubase, Source::audio, 0.88, { 326.0f, 163.0f }, false },
        { "input field", Daw::cubase, Source::midi, 0.32, { 126.0f, 149.5f }, true },
        { "input menu row", Daw::cubase, Source::midi, 0.58, { 284.0f, 151.0f }, true },
        { "Pro Tools input field", Daw::proTools, Source::midi, 0.3, { 126.0f, 149.5f }, true },
        { "channel-1", Daw::proTools, Source::midi, 0.76, { 419.0f, 148.0f }, true },
        { "Sidechain", Daw::studioOne, Source::audio, 0.2, { 187.0f, 135.0f }, true },
        { "routing button", Daw::studioOne, Source::audio, 0.36, { 215.0f, 135.0f }, true },
        { "send box", Daw::studioOne, Source::audio, 0.62, { 217.0f, 103.5f }, true },
        { "Studio One rest", Daw::studioOne, Source::audio, 0.88, { 247.0f, 133.5f }, false },
        { "Flip Rack", Daw::reason, Source::audio, 0.2, { 446.0f, 54.5f }, true },
        { "cable grabbed at the output", Daw::reason, Source::audio, 0.4, { 364.0f, 77.0f }, true },
        { "cable dropped on the input", Daw::reason, Source::audio, 0.66, { 364.0f, 146.0f }, true },
        { "plug-in channel", Daw::flStudio, Source::midi, 0.24, { 110.0f, 85.0f }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.page);
        const auto pointer = pointerIn (drawnAt (c.daw, c.source, c.phase));
        ASSERT_TRUE (pointer.has_value());
        EXPECT_NEAR (pointer->tip.x, c.tip.x, 0.01f);
        EXPECT_NEAR (pointer->tip.y, c.tip.y, 0.01f);
        EXPECT_EQ (pointer->pressed, c.pressed);
    }
}

TEST (RoutePages, OwnSkinsPointerClicksTheirControls)
{
    const BitwigSkin bitwig (Source::audio);
    const AbletonSkin abletonAudio (Source::audio), abletonMidi (Source::midi);
    struct OwnSkinCase
    {
        const char* control;
        const Skin& skin;
        double phase;
        juce::Point<float> tip;
        bool pressed;
    };
    const OwnSkinCase cases[] = {
        { "Bitwig sidechain page button", bitwig, 0.22, { 95.5f, 117.5f }, true },
        { "Bitwig input chooser", bitwig, 0.36, { 163.5f, 144.5f }, true },
        { "Bitwig Audio 2 (POST)", bitwig, 0.64, { 186.0f, 139.5f }, true },
        { "Bitwig rest", bitwig, 0.88, { 206.0f, 155.5f }, false },
        { "Ableton sidechain chooser", abletonAudio, 0.32, { 71.0f, 141.0f }, true },
        { "Ableton 2-Audio", abletonAudio, 0.58, { 73.0f, 154.0f }, true },
        { "Ableton sidechain rest", abletonAudio, 0.88, { 131.0f, 163.0f }, false },
        { "Ableton output chooser", abletonMidi, 0.32, { 399.0f, 142.15f }, true },
        { "Ableton 1-Q-TAVO", abletonMidi, 0.58, { 337.0f, 138.9f }, true },
        { "Ableton output rest", abletonMidi, 0.88, { 419.0f, 164.15f }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control);
        const auto pointer = pointerIn (recordPicture ([&c] (juce::Graphics& g, juce::Rectangle<float> area)
                                                       { c.skin.paintRoute (g, area, c.phase, {}); }, sceneArea));
        ASSERT_TRUE (pointer.has_value());
        EXPECT_NEAR (pointer->tip.x, c.tip.x, 0.01f);
        EXPECT_NEAR (pointer->tip.y, c.tip.y, 0.01f);
        EXPECT_EQ (pointer->pressed, c.pressed);
    }
}

struct ShownCase
{
    double phase;
    bool shown;
};

/** Checks a yes-or-no look of a page at each phase. */
void expectShown (const char* what, Daw daw, int source, std::initializer_list<ShownCase> cases,
                  const std::function<bool (const std::vector<DrawnShape>&)>& isShown)
{
    for (const auto& c : cases)
        EXPECT_EQ (isShown (drawnAt (daw, source, c.phase)), c.shown) << what << " at phase " << c.phase;
}

TEST (RoutePages, CubaseSideChainWindowAndSource)
{
    const auto orange = [] (const auto& s) { return countFills (s, 0xffffb32e) > 0; };
    expectShown ("side-chain button lit", Daw::cubase, Source::audio, { { 0.18, false }, { 0.2, true }, { 0.9, true } }, orange);
    const auto window = [] (const auto& s) { return countFills (s, 0xff292c2e) > 0; };
    expectShown ("routing window", Daw::cubase, Source::audio, { { 0.32, false }, { 0.33, true }, { 0.85, true }, { 0.86, false } }, window);
    // The source row, (cx, cy + 35, 208, 12) inside the window, appears as the menu fades out.
    const auto sourceRow = [] (const auto& s) { return fillsAt (s, 0xff2b2e30, { 113.0f, 102.0f }); };
    expectShown ("source row", Daw::cubase, Source::audio, { { 0.65, false }, { 0.66, true } }, sourceRow);
    const auto menu = [] (const auto& s) { return countFills (s, 0x45484b) > 0; };
    expectShown ("source menu", Daw::cubase, Source::audio, { { 0.46, false }, { 0.5, true }, { 0.66, false } }, menu);
}

TEST (RoutePages, StudioOneSidechainTickAndSendList)
{
    const auto blue = [] (const auto& s) { return countFills (s, 0xff3e70bb) > 0; };
    expectShown ("Sidechain lit", Daw::studioOne, Source::audio, { { 0.2, false }, { 0.22, true } }, blue);
    const auto list = [] (const auto& s) { return countFills (s, 0x2b2d2f) > 0; };
    expectShown ("send list", Daw::studioOne, Source::audio, { { 0.36, false }, { 0.37, true }, { 0.83, true }, { 0.84, false } }, list);
    // The tick is a white stroke inside the send box at (213, 99.5, 8, 8).
    const auto tick = [] (const auto& s)
    {
        return std::any_of (s.begin(), s.end(), [] (const DrawnShape& d)
                            { return d.kind == DrawnShape::Kind::pathBounds && d.colour.getARGB() == 0xffffffff
                                  && juce::Rectangle<float> (212.0f, 98.5f, 10.0f, 10.0f).contains (d.bounds); });
    };
    expectShown ("tick", Daw::studioOne, Source::audio, { { 0.61, false }, { 0.62, true } }, tick);
}

TEST (RoutePages, MidiInputConnectsAfterTheChoosingClick)
{
    // Connected, the input field is outlined in the host's accent (one outline more than before);
    // Cubase adds the "Channel 1" field.
    const std::tuple<Daw, juce::uint32, double> connects[] = { { Daw::cubase, 0x725be5, 0.6 }, { Daw::proTools, 0x5bbaf2, 0.78 } };
    for (const auto& [daw, accent, at] : connects)
        EXPECT_EQ (countFills (drawnAt (daw, Source::midi, at), accent), countFills (drawnAt (daw, Source::midi, at - 0.01), accent) + 1)
            << "input connected at " << at;
    const auto channelField = [] (const auto& s) { return countFills (s, 0xff1a1d1e) == 3; };
    expectShown ("Channel 1 field", Daw::cubase, Source::midi, { { 0.59, false }, { 0.6, true } }, channelField);

    // Pro Tools' four menus open one after another and fade out together.
    const std::pair<double, size_t> menusOpen[] = { { 0.32, 0 }, { 0.33, 1 }, { 0.45, 2 }, { 0.55, 3 }, { 0.65, 4 }, { 0.77, 4 }, { 0.8, 0 } };
    for (const auto& [phase, count] : menusOpen)
        EXPECT_EQ (countFills (drawnAt (Daw::proTools, Source::midi, phase), 0x222731), count) << "menus at phase " << phase;
}

TEST (RoutePages, ReasonFlipsTheRackAndPatchesTheCable)
{
    const auto flipLit = [] (const auto& s) { return countFills (s, 0xff8a9095) > 0; };
    expectShown ("Flip Rack lit", Daw::reason, Source::audio, { { 0.18, false }, { 0.19, true }, { 0.23, true }, { 0.24, false } }, flipLit);
    const auto knobs = [] (const auto& s) { return countFills (s, 0xff1d1d1f) == 8; };
    expectShown ("knobs on the front", Daw::reason, Source::audio, { { 0.25, true }, { 0.26, false } }, knobs);
    const auto sockets = [] (const auto& s) { return countFills (s, 0xff0d0d0d) == 4; };
    expectShown ("sockets on the back", Daw::reason, Source::audio, { { 0.25, false }, { 0.26, true } }, sockets);

    // The track's device (name box from (48, 69), 10 high) is renamed only once the flip is past
    // halfway; at 0.26 the flip is exactly halfway and the sockets already show.
    const auto nameGlyphs = [] (double phase)
    {
        const auto shapes = drawnAt (Daw::reason, Source::audio, phase);
        return std::count_if (shapes.begin(), shapes.end(), [] (const DrawnShape& s)
                              { return s.kind == DrawnShape::Kind::glyph && s.colour.getARGB() == 0xffe8e8e8
                                    && s.bounds.getCentreX() > 48.0f && s.bounds.getCentreY() > 69.0f && s.bounds.getCentreY() < 79.0f; });
    };
    EXPECT_EQ (nameGlyphs (0.26), nameGlyphs (0.25));
    EXPECT_NE (nameGlyphs (0.27), nameGlyphs (0.25));

    // The cable's free plug: none before 0.38, at the output A until 0.4, at the input B from 0.66.
    const juce::Point<float> output { 364.0f, 77.0f }, input { 364.0f, 146.0f };
    const auto plugAt = [] (const std::vector<DrawnShape>& s, juce::Point<float> p)
    {
        return std::any_of (s.begin(), s.end(), [p] (const DrawnShape& d)
                            { return d.kind == DrawnShape::Kind::pathBounds && d.colour.getARGB() == 0xffe06070
                                  && d.bounds.getCentre().getDistanceFrom (p) < 0.01f; });
    };
    EXPECT_EQ (countFills (drawnAt (Daw::reason, Source::audio, 0.37), 0xc83a48), 0u);
    const auto stub = drawnAt (Daw::reason, Source::audio, 0.39);
    EXPECT_EQ (countFills (stub, 0xe06070), 2u);
    EXPECT_TRUE (plugAt (stub, output));
    EXPECT_FALSE (plugAt (drawnAt (Daw::reason, Source::audio, 0.5), input));
    EXPECT_TRUE (plugAt (drawnAt (Daw::reason, Source::audio, 0.66), input));
    EXPECT_TRUE (plugAt (drawnAt (Daw::reason, Source::audio, 0.999), input));
}

TEST (RoutePages, FlStudioSelectsThePluginChannelThenShowsItsNotes)
{
    for (const auto source : { Source::audio, Source::midi })
    {
        const auto selected = [] (const auto& s) { return countFills (s, 0xff5e4c56) > 0 && countFills (s, 0xffc3ff5a) > 0; };
        expectShown ("plug-in channel selected", Daw::flStudio, source, { { 0.23, false }, { 0.24, true } }, selected);
        const auto notes = [] (const auto& s) { return countFills (s, 0xc6fbd0) > 0; };
        expectShown ("recorded notes", Daw::flStudio, source, { { 0.42, false }, { 0.43, true } }, notes);
    }

    // Ten beat lines over the grid, beats 0 to 9; three of them bar lines.
    const auto shapes = drawnAt (Daw::flStudio, Source::audio, 0.5);
    EXPECT_EQ (countFills (shapes, 0xff6a7f8b), 3u);
    EXPECT_EQ (countFills (shapes, 0xff42545f), 7u);
}

TEST (RoutePages, FlStudioLooksTheSameForEitherSource)
{
    for (const auto phase : { 0.1, 0.3, 0.5, 0.8 })
    {
        const auto audio = drawnAt (Daw::flStudio, Source::audio, phase);
        const auto midi = drawnAt (Daw::flStudio, Source::midi, phase);
        ASSERT_EQ (audio.size(), midi.size()) << "phase " << phase;
        for (size_t i = 0; i < audio.size(); ++i)
            EXPECT_TRUE (audio[i].bounds == midi[i].bounds && audio[i].colour == midi[i].colour) << "phase " << phase << ", shape " << i;
    }
}

/** A pop-up menu of a route picture: where it opens (its height follows from its rows), how many
    rows it has and how high, and the colour its lit row is filled with. */
struct Menu
{
    juce::Rectangle<float> bounds;
    int rows;
    float rowHeight;
    juce::uint32 highlightRgb;
};

/** The rows of the menu painted lit: a fill of the highlight colour, shown at all, over the row. */
std::vector<int> litRows (const std::vector<DrawnShape>& shapes, const Menu& menu)
{
    std::vector<int> lit;
    const auto rows = menuItemBounds (menu.bounds, menu.rows, menu.rowHeight);
    for (size_t i = 0; i < rows.size(); ++i)
        if (std::any_of (shapes.begin(), shapes.end(), [&] (const DrawnShape& s)
                         { return isFill (s) && (s.colour.getARGB() & 0xffffff) == menu.highlightRgb && shownAlpha (s) > 0.0f
                               && s.bounds.getPosition().getDistanceFrom (rows[i].getPosition()) < 0.01f
                               && std::abs (s.bounds.getWidth() - rows[i].getWidth()) < 0.01f
                               && std::abs (s.bounds.getHeight() - rows[i].getHeight()) < 0.01f; }))
            lit.push_back ((int) i);
    return lit;
}

TEST (RoutePages, EachMenuPaintsItsTargetRowLitFromItsMoment)
{
    struct MenuCase
    {
        const char* name;
        Daw daw;
        int source;
        Menu menu; // where it opens in the scene area, in its host's style
        std::vector<std::pair<double, int>> litRowAt; // phase, the row painted lit (-1: none, or the menu not shown)
    };
    const MenuCase cases[] = {
        { "Cubase side-chain sources", Daw::cubase, Source::audio, { { 271.0f, 112.0f, 70.0f, 0.0f }, 2, 12.0f, 0x725be5 },
          { { 0.5, -1 }, { 0.54, -1 }, { 0.55, 1 }, { 0.65, 1 }, { 0.66, -1 } } },
        { "Cubase MIDI inputs", Daw::cubase, Source::midi, { { 212.0f, 130.0f, 144.0f, 0.0f }, 2, 12.0f, 0xcbcccd },
          { { 0.4, -1 }, { 0.48, -1 }, { 0.49, 1 }, { 0.61, 1 } } },
        { "Pro Tools A", Daw::proTools, Source::midi, { { 124.0f, 114.0f, 70.0f, 0.0f }, 3, 10.0f, 0x22749b },
          { { 0.41, -1 }, { 0.42, 1 }, { 0.79, 1 }, { 0.8, -1 } } },
        { "Pro Tools B", Daw::proTools, Source::midi, { { 194.0f, 127.0f, 100.0f, 0.0f }, 2, 10.0f, 0x22749b }, { { 0.51, -1 }, { 0.52, 1 } } },
        { "Pro Tools C", Daw::proTools, Source::midi, { { 294.0f, 140.0f, 92.0f, 0.0f }, 1, 10.0f, 0x22749b }, { { 0.61, -1 }, { 0.62, 0 } } },
        { "Pro Tools D", Daw::proTools, Source::midi, { { 386.0f, 140.0f, 66.0f, 0.0f }, 3, 10.0f, 0x22749b },
          { { 0.71, -1 }, { 0.72, 0 }, { 0.79, 0 } } },
        { "Bitwig tracks", Daw::bitwig, Source::audio, { { 73.0f, 87.0f, 76.0f, 0.0f }, 4, 11.0f, 0xbdbdbd },
          { { 0.46, -1 }, { 0.47, 3 }, { 0.65, 3 } } },
        { "Bitwig Audio 2 taps", Daw::bitwig, Source::audio, { { 148.0f, 120.0f, 76.0f, 0.0f }, 2, 11.0f, 0xbdbdbd },
          { { 0.58, -1 }, { 0.59, 1 }, { 0.65, 1 } } },
        { "Ableton sidechain inputs", Daw::ableton, Source::audio, { { 37.0f, 145.0f, 72.0f, 0.0f }, 4, 12.0f, 0xfead54 },
          { { 0.48, -1 }, { 0.49, 0 }, { 0.61, 0 }, { 0.62, -1 } } },
        { "Ableton MIDI outputs", Daw::ableton, Source::midi, { { 303.0f, 105.9f, 68.0f, 0.0f }, 5, 12.0f, 0xfead54 },
          { { 0.48, -1 }, { 0.49, 2 }, { 0.61, 2 } } },
    };
    for (const auto& c : cases)
        for (const auto& [phase, row] : c.litRowAt)
            EXPECT_EQ (litRows (drawnAt (c.daw, c.source, phase), c.menu), row < 0 ? std::vector<int>() : std::vector<int> { row })
                << c.name << " at phase " << phase;
}

TEST (RoutePages, FadingPartsArePaintedThroughTheirOpacity)
{
    struct FadeCase
    {
        const char* part;
        Daw daw;
        juce::uint32 rgb;
        juce::Rectangle<float> body; // empty: any fill of the colour
        std::vector<std::pair<double, float>> shownAt; // phase, how opaque it shows (0: not painted)
    };
    const FadeCase cases[] = {
        { "Cubase's routing window, fully opaque only from 0.35 to 0.83", Daw::cubase, 0x292c2e, { 106.0f, 62.0f, 220.0f, 84.0f },
          { { 0.32, 0.0f }, { 0.335, 0.5f }, { 0.35, 1.0f }, { 0.6, 1.0f }, { 0.83, 1.0f }, { 0.845, 0.5f }, { 0.86, 0.0f } } },
        { "Studio One's send list, fully opaque from 0.38 to 0.82", Daw::studioOne, 0x2b2d2f, { 199.0f, 56.0f, 120.0f, 58.0f },
          { { 0.36, 0.0f }, { 0.37, 0.5f }, { 0.38, 1.0f }, { 0.82, 1.0f }, { 0.83, 0.5f }, { 0.84, 0.0f } } },
        { "FL Studio's recorded notes, fading in from 0.42 to 0.6", Daw::flStudio, 0xc6fbd0, {},
          { { 0.42, 0.0f }, { 0.51, 0.5f }, { 0.6, 1.0f } } },
    };
    for (const auto& c : cases)
        for (const auto& [phase, expected] : c.shownAt)
        {
            auto shown = 0.0f;
            for (const auto& s : drawnAt (c.daw, Source::audio, phase))
                if (isFill (s) && (s.colour.getARGB() & 0xffffff) == c.rgb && (c.body.isEmpty() || s.bounds == c.body))
                    shown = std::max (shown, shownAlpha (s));
            EXPECT_NEAR (shown, expected, 0.005f) << c.part << ", at phase " << phase;
        }
}
} // namespace
