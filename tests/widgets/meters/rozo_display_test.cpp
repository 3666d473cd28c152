#include "support/editor_fixture.h"
#include "support/test_environment.h"
#include "ui_kit/std_layouts.h"
#include "widgets/meters/rozo_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace tlvn
{
namespace rozo_display_test
{

/** Four layers whose envelopes all hold one value; n values each. */
std::shared_ptr<RozoInfo> flat_info (float value, int n = 100, int mode = 1)
{
    auto info = std::make_shared<RozoInfo>();
    const juce::Colour colours[] = { juce::Colour (0xffd04020), juce::Colour (0xff20c060), juce::Colour (0xff3050e0),
                                     juce::Colour (0xffc0c020) };
    for (const auto& c : colours)
    {
        juce::Array<float> envelope;
        for (int i = 0; i < n; ++i)
            envelope.add (value);
        info->add_layer (c, envelope);
    }
    info->mode = mode;
    return info;
}

/** Four layers rising from 0 to 1 over n values: its smoothed form differs from it. */
std::shared_ptr<RozoInfo> ramp_info (int n = 100)
{
    auto info = std::make_shared<RozoInfo>();
    juce::Array<float> ramp;
    for (int i = 0; i < n; ++i)
        ramp.add ((float) i / (float) (n - 1));
    for (int i = 0; i < 4; ++i)
        info->add_layer (juce::Colours::white, ramp);
    info->mode = 1;
    return info;
}

/** One sub-path of a drawing: where it starts, where its last point is, its bounds. */
struct SubPath
{
    juce::Point<float> start, end;
    juce::Rectangle<float> bounds;
};

std::vector<SubPath> sub_paths (const juce::Path& path)
{
    std::vector<SubPath> result;
    for (juce::Path::Iterator it (path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::closePath)
            continue;
        // The end point of each element comes last among its points.
        juce::Point<float> p (it.x1, it.y1);
        if (it.elementType == juce::Path::Iterator::quadraticTo)
            p = { it.x2, it.y2 };
        if (it.elementType == juce::Path::Iterator::cubicTo)
            p = { it.x3, it.y3 };

        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            result.push_back ({ p, p, juce::Rectangle<float> (p, p) });
        auto& sub = result.back();
        sub.end = p;
        // Spelt out: the union with an empty rectangle would leave a line's bounds unchanged.
        const float left = juce::jmin (sub.bounds.getX(), p.x), top = juce::jmin (sub.bounds.getY(), p.y);
        const float right = juce::jmax (sub.bounds.getRight(), p.x), bottom = juce::jmax (sub.bounds.getBottom(), p.y);
        sub.bounds = { left, top, right - left, bottom - top };
    }
    return result;
}

/** Jitter off: every ray starts exactly on the inner ring and aims exactly at its angle. */
RozoDisplay::Shape steady_shape()
{
    RozoDisplay::Shape shape;
    shape.p_rnd = 0.0f;
    shape.r_rnd = 0.0f;
    return shape;
}

TEST (RozoDisplay, RaysStartOnTheInnerRingAndReachOutByTheEasedEnvelope)
{
    struct Case
    {
        float envelope, reach; // reach: eased envelope, the part of the way from ri to ro
    };
    const Case cases[] = { { 0.0f, 0.0f }, { 0.5f, 0.8991f }, { 1.0f, 0.9975f } };

    // A component 200 x 100: centred at (100, 50), both directions measured in units of 50.
    const juce::Point<float> centre (100.0f, 50.0f);
    const float unit = 50.0f;
    for (const auto& c : cases)
    {
        RozoDisplay::Paths paths;
        RozoDisplay::build_paths (*flat_info (c.envelope), steady_shape(), 200, 100, paths);
        for (int i = 0; i < 4; ++i)
        {
            const auto rays = sub_paths (paths[(size_t) i]);
            ASSERT_EQ (rays.size(), 400u) << i;
            for (size_t j = 0; j < rays.size(); j += 57)
            {
                // Clockwise from twelve o'clock, a thousandth of a turn further per layer.
                const float turn = (float) j / 399.0f + (float) i * 0.001f;
                const juce::Point<float> dir (std::sin (juce::MathConstants<float>::twoPi * turn),
                                              -std::cos (juce::MathConstants<float>::twoPi * turn));
                const float r_end = 0.2f + (0.7f - 0.2f) * c.reach;
                const auto start = centre + dir * (0.2f * unit);
                const auto end = centre + dir * (r_end * unit);
                EXPECT_NEAR (rays[j].start.x, start.x, 0.05f) << c.envelope << " " << i << " " << j;
                EXPECT_NEAR (rays[j].start.y, start.y, 0.05f) << c.envelope << " " << i << " " << j;
                EXPECT_NEAR (rays[j].end.x, end.x, 0.15f) << c.envelope << " " << i << " " << j;
                EXPECT_NEAR (rays[j].end.y, end.y, 0.15f) << c.envelope << " " << i << " " << j;
            }
        }
        // Zero: every ray has no length at all.
        if (c.envelope == 0.0f)
            for (const auto& ray : sub_paths (paths[2]))
                EXPECT_EQ (ray.start, ray.end);
    }
}

TEST (RozoDisplay, SmoothBlendsTheEnvelopeWithItsSmoothedForm)
{
    // Rising 0..1 over 64 values: the smoothed form of the first block runs from 0 towards
    // envelope[32]; at the last ray the raw value is 1 but the smoothed one falls back to 0.
    const auto info = ramp_info (64);
    const auto reach_of_last_ray = [&info] (float smooth) {
        auto shape = steady_shape();
        shape.smooth = smooth;
        RozoDisplay::Paths paths;
        RozoDisplay::build_paths (*info, shape, 100, 100, paths);
        const auto last = sub_paths (paths[0]).back();
        return last.end.getDistanceFrom ({ 50.0f, 50.0f }) / 50.0f;
    };
    // The last ray points to twelve o'clock, where the turn cosine peaks at 0.9975.
    const float smoothed_last = info->layers[0].smoothed.getLast();
    EXPECT_NEAR (reach_of_last_ray (0.0f), 0.9975f * (0.2f + 0.5f * rozo::ease (1.0f)), 1e-3f);
    EXPECT_NEAR (reach_of_last_ray (1.0f), 0.9975f * (0.2f + 0.5f * rozo::ease (smoothed_last)), 1e-3f);
    EXPECT_NEAR (reach_of_last_ray (0.5f), 0.9975f * (0.2f + 0.5f * rozo::ease (0.5f * (1.0f + smoothed_last))),
                 1e-3f);
}

TEST (RozoDisplay, JitterIsTheSameOnEveryRebuildAndStaysInItsBand)
{
    const auto info = flat_info (1.0f);
    const RozoDisplay::Shape shape; // the defaults: ri 0.2, ro 0.7, 10 % jitter
    RozoDisplay::Paths first, second;
    RozoDisplay::build_paths (*info, shape, 300, 300, first);
    RozoDisplay::build_paths (*info, shape, 300, 300, second);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE (first[i] == second[i]) << i;

    // Each layer draws its own part of the pattern: the layers differ by more than their turn.
    EXPECT_FALSE (sub_paths (first[0])[5].start.getDistanceFrom (sub_paths (first[1])[5].start) < 0.05f);

    const juce::Point<float> centre (150.0f, 150.0f);
    for (const auto& ray : sub_paths (first[3]))
    {
        const float inner = ray.start.getDistanceFrom (centre) / 150.0f;
        const float outer = ray.end.getDistanceFrom (centre) / 150.0f;
        // The turn cosine's own error is a few thousandths.
        EXPECT_GE (inner, 0.2f * 0.995f);
        EXPECT_LE (inner, 0.22f * 1.005f);
        EXPECT_GE (outer, (0.2f + (0.7f - 0.22f) * 0.9975f) * 0.995f);
        EXPECT_LE (outer, (0.22f + (0.77f - 0.22f) * 0.9975f) * 1.005f);
    }
}

TEST (RozoDisplay, GrainDecompositionsDrawPetalsOnTheInnerRing)
{
    struct Case
    {
        float lines;
        size_t petals;
    };
    const Case cases[] = { { 400.0f, 134u }, { 3.0f, 1u }, { 4.0f, 2u }, { 1.0f, 1u }, { 0.0f, 0u }, { -5.0f, 0u } };
    for (const auto& c : cases)
    {
        auto shape = steady_shape();
        shape.lines = c.lines;
        RozoDisplay::Paths paths;
        RozoDisplay::build_paths (*flat_info (1.0f, 100, RozoInfo::grain_mode), shape, 200, 200, paths);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ (sub_paths (paths[i]).size(), c.petals) << c.lines << " " << i;
    }

    // The first petal of layer 0 stands upright above the centre: 2K wide with
    // K = (smooth + 1) x 1 % of the height, from the inner ring up to the eased envelope.
    struct Petal
    {
        float envelope, smooth;
    };
    for (const auto& c : { Petal { 1.0f, 0.0f }, Petal { 1.0f, 1.0f }, Petal { 0.0f, 0.0f } })
    {
        auto shape = steady_shape();
        shape.smooth = c.smooth;
        RozoDisplay::Paths paths;
        RozoDisplay::build_paths (*flat_info (c.envelope, 100, RozoInfo::grain_mode), shape, 200, 200, paths);
        const auto petal = sub_paths (paths[0]).front().bounds;
        const float k = (c.smooth + 1.0f) * 0.01f * 200.0f;
        const float top = (1.0f - (0.2f + 0.5f * rozo::ease (c.envelope))) * 100.0f;
        EXPECT_NEAR (petal.getX(), 100.0f - k, 0.01f) << c.envelope << " " << c.smooth;
        EXPECT_NEAR (petal.getRight(), 100.0f + k, 0.01f) << c.envelope << " " << c.smooth;
        EXPECT_NEAR (petal.getY(), top, 0.01f) << c.envelope << " " << c.smooth;
        EXPECT_NEAR (petal.getBottom(), 80.0f, 0.01f) << c.envelope << " " << c.smooth;
    }
}

TEST (RozoDisplay, FewLinesNoLayersAndEmptyEnvelopesDrawSafely)
{
    struct Case
    {
        float lines;
        size_t rays;
    };
    // One line or fewer: one ray, at the top. None for no lines or a value that is no number;
    // a huge value is cut to what a rebuild can afford.
    const Case cases[] = { { 1.0f, 1u },  { 0.5f, 1u },         { 2.0f, 2u },
                           { 0.0f, 0u },  { std::nanf (""), 0u }, { 1.0e12f, (size_t) RozoDisplay::max_lines } };
    for (const auto& c : cases)
    {
        auto shape = steady_shape();
        shape.lines = c.lines;
        RozoDisplay::Paths paths;
        RozoDisplay::build_paths (*flat_info (1.0f), shape, 200, 200, paths);
        const auto rays = sub_paths (paths[0]);
        ASSERT_EQ (rays.size(), c.rays) << c.lines;
        if (c.rays == 1)
        {
            EXPECT_NEAR (rays[0].start.x, 100.0f, 0.1f);
            EXPECT_NEAR (rays[0].start.y, 100.0f - 0.2f * 0.9975f * 100.0f, 1e-2f);
            EXPECT_LT (rays[0].end.y, rays[0].start.y);
        }
    }

    // No layers: nothing. Empty envelopes: rays of no length on the inner ring.
    RozoDisplay::Paths paths;
    RozoDisplay::build_paths (RozoInfo(), steady_shape(), 200, 200, paths);
    for (const auto& p : paths)
        EXPECT_TRUE (p.isEmpty());

    for (const int mode : { 1, RozoInfo::grain_mode })
    {
        RozoDisplay::build_paths (*flat_info (1.0f, 0, mode), steady_shape(), 200, 200, paths);
        const auto drawn = sub_paths (paths[1]);
        ASSERT_FALSE (drawn.empty()) << mode;
        for (const auto& d : drawn)
        {
            if (mode == 1)
                EXPECT_EQ (d.start, d.end);
            EXPECT_LT (d.bounds.getHeight() * d.bounds.getWidth(), 20.0f) << mode;
        }
    }
}

/** A display without an editor (no parameters), sized, with its timers stopped so that the test
    ticks it. */
struct StillDisplay
{
    StillDisplay()
    {
        display.setSize (200, 200);
        display.stopTimer();
        display._updater.stopTimer();
    }

    RozoDisplay display { nullptr, 0 };
};

TEST (RozoDisplay, RebuildsOnlyForShapeSizeOrAPendingRebuildWhenShown)
{
    StillDisplay still;
    auto& d = still.display;

    // Nothing to draw yet: the rebuild waits for an info.
    d.tick (true);
    EXPECT_EQ (d._rebuilds, 0);
    EXPECT_TRUE (d._dirty);

    d.set_info (ramp_info());
    d.tick (true);
    EXPECT_EQ (d._rebuilds, 1);
    d.tick (true);
    EXPECT_EQ (d._rebuilds, 1);

    // Settings that only colour the drawing change no path.
    d._lightness = 0.5f;
    d._alpha = 0.3f;
    d.tick (true);
    EXPECT_EQ (d._rebuilds, 1);

    // "shift" is watched but not drawn: a rebuild with the same paths.
    const auto before = d._paths;
    d._shape.shift = 0.4f;
    d.tick (true);
    EXPECT_EQ (d._rebuilds, 2);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE (d._paths[i] == before[i]) << i;

    struct Change
    {
        const char* name;
        float RozoDisplay::Shape::*setting;
        float value;
    };
    const Change changes[] = { { "ri", &RozoDisplay::Shape::ri, 0.3f },       { "ro", &RozoDisplay::Shape::ro, 0.8f },
                               { "p_rnd", &RozoDisplay::Shape::p_rnd, 0.2f }, { "r_rnd", &RozoDisplay::Shape::r_rnd, 0.0f },
                               { "lines", &RozoDisplay::Shape::lines, 100.0f }, { "smooth", &RozoDisplay::Shape::smooth, 0.7f } };
    for (const auto& c : changes)
    {
        const int rebuilds = d._rebuilds;
        const auto old_paths = d._paths;
        d._shape.*c.setting = c.value;
        d.tick (true);
        EXPECT_EQ (d._rebuilds, rebuilds + 1) << c.name;
        EXPECT_FALSE (d._paths[0] == old_paths[0]) << c.name;
    }

    // The layout script sets the shape by name.
    EXPECT_TRUE (d._named_floats.set_value ("ri", 0.25f));
    d.tick (true);
    EXPECT_FLOAT_EQ (d._built_shape.ri, 0.25f);

    // A new size marks a rebuild; unseen, it waits and comes at the first tick that shows.
    const int rebuilds = d._rebuilds;
    d.setSize (300, 300);
    d.set_info (flat_info (1.0f));
    d.tick (false);
    d.tick (false);
    EXPECT_EQ (d._rebuilds, rebuilds);
    EXPECT_TRUE (d._was_hidden);
    d.tick (true);
    EXPECT_EQ (d._rebuilds, rebuilds + 1);
    EXPECT_FALSE (d._was_hidden);
    EXPECT_FALSE (d._dirty);
}

/** An element the display sits in, as the oscillator panel holds it. */
struct Panel : juce::Component, Layoutable
{
    Panel()
        : Layoutable (nullptr, *this, SizeHints())
    {
    }
};

TEST (RozoDisplay, ColourChangesWaitWhileGreyedOut)
{
    struct Case
    {
        const char* name;
        bool grey_self, grey_parent;
        int waiting_ticks;
    };
    // A greyed-out display takes a change every 27th tick; an ordinary one at the next.
    const Case cases[] = { { "normal", false, false, 0 }, { "self", true, false, 26 }, { "parent", false, true, 26 } };
    for (const auto& c : cases)
    {
        Panel panel;
        StillDisplay still;
        auto& d = still.display;
        panel.addChildComponent (d);
        d.set_grayed_out (c.grey_self);
        panel.set_grayed_out (c.grey_parent);

        for (int round = 0; round < 2; ++round)
        {
            d._clrs.set_amount (d._clrs.overall, round == 0 ? 0.5f : 0.8f);
            for (int t = 0; t < c.waiting_ticks; ++t)
            {
                d.tick (false);
                ASSERT_TRUE (d._clrs.changed) << c.name << " tick " << t;
            }
            d.tick (false);
            EXPECT_FALSE (d._clrs.changed) << c.name << " round " << round;
            EXPECT_EQ (d._clr_countdown, RozoDisplay::colour_countdown) << c.name;
        }
        panel.removeChildComponent (&d);
    }
}

/** The pixel farthest from (cx, cy) that is not fully transparent, in pixels. */
float drawn_radius (const juce::Image& image, float cx, float cy)
{
    float farthest = 0.0f;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                farthest = juce::jmax (farthest, juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f)
                                                     .getDistanceFrom ({ cx, cy }));
    return farthest;
}

TEST (RozoDisplay, PaintsTheStoredDrawingScaledByEachLayersAmount)
{
    StillDisplay still;
    auto& d = still.display;
    d._shape.p_rnd = 0.0f;
    d._shape.r_rnd = 0.0f;

    const auto painted = [&d] {
        juce::Image image (juce::Image::ARGB, 200, 200, true);
        juce::Graphics g (image);
        d.paint (g);
        return image;
    };

    // Nothing before a decomposition is drawn.
    EXPECT_EQ (drawn_radius (painted(), 100.0f, 100.0f), 0.0f);

    d.set_info (flat_info (1.0f));
    d.tick (true);
    ASSERT_EQ (d._rebuilds, 1);

    struct Case
    {
        float layer_amt, scale;
    };
    // The rays reach 0.2 + 0.5 x 0.9975 = 0.699 of the half height, shrunk to 0.6 at amount 0.
    for (const auto& c : { Case { 1.0f, 1.0f }, Case { 0.0f, 0.6f }, Case { 0.2f, 0.8f } })
    {
        d._clrs.overall = 1.0f;
        d._clrs.layer_amts.fill (c.layer_amt);
        d._clrs.final_clrs.fill (juce::Colour (0xff40a0ff));
        const float r = drawn_radius (painted(), 100.0f, 100.0f);
        EXPECT_NEAR (r, 0.699f * 100.0f * c.scale, 2.5f) << c.layer_amt;
    }

    // An opacity of 0 from the layout script hides it all.
    d._alpha = 0.0f;
    EXPECT_EQ (drawn_radius (painted(), 100.0f, 100.0f), 0.0f);
}

//==============================================================================
/** A display in the editor of a real instance on the test display. */
struct EditorDisplay
{
    bool open()
    {
        if (! test::has_display() || fixture.open() == nullptr)
            return false;
        display = std::make_unique<RozoDisplay> (fixture.ui(), 0);
        display->setBounds (10, 10, 240, 240);
        fixture.editor->addAndMakeVisible (*display);
        return true;
    }

    ~EditorDisplay() { display.reset(); }

    test::EditorFixture fixture;
    std::unique_ptr<RozoDisplay> display;
};

TEST (RozoWindow, ADecompositionArrivingUnseenIsDrawnWhenTheDisplayShows)
{
    EditorDisplay e;
    if (! e.open())
        GTEST_SKIP() << "no display";
    auto& d = *e.display;

    // Its updater reads the instance's oscillator.
    EXPECT_NE (d._updater._wtf, nullptr);
    EXPECT_NE (d._updater._smooth, nullptr);

    d.setVisible (false);
    d.set_info (flat_info (0.8f));
    ASSERT_TRUE (test::run_message_loop_until ([&d] { return d._was_hidden; }));
    EXPECT_EQ (d._rebuilds, 0);

    const int paints = d._paints.load();
    d.setVisible (true);
    ASSERT_TRUE (test::run_message_loop_until ([&d] { return d._rebuilds == 1; }));
    EXPECT_FALSE (d._dirty);
    ASSERT_TRUE (test::run_message_loop_until ([&d, paints] { return d._paints.load() > paints; }));
}

} // namespace rozo_display_test
} // namespace tlvn
