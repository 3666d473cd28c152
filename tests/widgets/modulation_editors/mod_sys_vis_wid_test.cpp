#include "blocks/block_chain.h"
#include "blocks/mapper_blocks.h"
#include "modulation/mod_src_mapper_chain.h"
#include "support/allocation_counter.h"
#include "support/colour_table.h"
#include "support/fake_mod_src.h"
#include "support/mapper_fixture.h"
#include "support/repaint_count.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"
#include "widgets/modulation_editors/mod_sys_vis_wid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace tlvn
{
namespace mod_sys_vis_wid_test
{

constexpr juce::uint32 dot_argb = 0xff00ff00;

/** A source with fixed values that notes which voices it was asked for. */
struct CountingSource : test::FakeModSrc
{
    float get_value (Voice* voice) const override
    {
        // Counted whatever the index, so a question beyond the voices fails the test cleanly.
        ++asked[(size_t) juce::jlimit (0, (int) asked.size() - 1, voice->_index)];
        return juce::isPositiveAndBelow (voice->_index, 24) ? FakeModSrc::get_value (voice) : 0.0f;
    }

    juce::Array<int> asked_voices() const
    {
        juce::Array<int> voices;
        for (int i = 0; i < (int) asked.size(); ++i)
            if (asked[(size_t) i] > 0)
                voices.add (i);
        return voices;
    }

    mutable std::array<int, 32> asked {};
};

/** The visualizer block of a real mapper chain ("exp1") driven by a counting source, and a
    20 × 100 display over it whose synthesizer is the fixture's (24 voices, none sounding). */
struct VisFixture : test::MapperFixture
{
    VisFixture()
    {
        test::add_colours ("vis_test_dot = FF00FF00\nvis_test_other = FF0000FF\nhcm_vis_test_dot = FFFF00FF\n");
        vis = block<ModSysVisBlock> (chain(), "ModVis");
        append (chain(), "ModVis");
        mapper.set_blockchain (environment.exp_chains[0]);
        widget = std::make_unique<ModSysVisWid> (nullptr, "vis_test_dot", 0.2f, vis, &synth);
        widget->setSize (20, 100);
    }

    BlockChain& chain() const { return *environment.exp_chains[0]; }

    /** Voice `index` sounds and the block holds `value` for it. */
    void play (int index, float value)
    {
        synth.start (index);
        vis->map (&synth.voice (index), value);
    }

    juce::Image paint() const
    {
        juce::Image image (juce::Image::ARGB, widget->getWidth(), widget->getHeight(), true);
        juce::Graphics g (image);
        widget->paint (g);
        return image;
    }

    CountingSource source;
    ModSrcMapperChain mapper { &synth, 24, &source };
    std::shared_ptr<ModSysVisBlock> vis;
    std::unique_ptr<ModSysVisWid> widget;
};

/** The rows of each dot painted into the image, top to bottom: runs of rows with a pixel in the
    colour (at more than half its strength, so antialiased edges do not count). */
std::vector<juce::Range<int>> dot_rows (const juce::Image& image, juce::Colour colour = juce::Colour (dot_argb))
{
    std::vector<juce::Range<int>> dots;
    bool inside = false;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        bool hit = false;
        for (int x = 0; x < image.getWidth() && ! hit; ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            hit = pixel.getAlpha() > 0x80 && pixel.withAlpha (1.0f) == colour;
        }
        if (hit && ! inside)
            dots.push_back ({ y, y + 1 });
        else if (hit)
            dots.back().setEnd (y + 1);
        inside = hit;
    }
    return dots;
}

TEST (ModSysVisWid, PlacesItsDotOnTheCentreLineAtTheValuesHeight)
{
    struct Case
    {
        int width, height;
        float size;
        bool bipolar;
        float value;
        juce::Rectangle<float> expected;
    };
    const Case cases[] = {
        // Unipolar: 0 at the bottom of the travel (height - D), 1 at the top.
        { 20, 100, 0.2f, false, 0.0f, { 8.0f, 96.0f, 4.0f, 4.0f } },
        { 20, 100, 0.2f, false, 1.0f, { 8.0f, 0.0f, 4.0f, 4.0f } },
        { 20, 100, 0.2f, false, 0.25f, { 8.0f, 72.0f, 4.0f, 4.0f } },
        // Bipolar: 0 halfway, -0.5 at the bottom, +0.5 at the top.
        { 20, 100, 0.2f, true, 0.0f, { 8.0f, 48.0f, 4.0f, 4.0f } },
        { 20, 100, 0.2f, true, -0.5f, { 8.0f, 96.0f, 4.0f, 4.0f } },
        { 20, 100, 0.2f, true, 0.5f, { 8.0f, 0.0f, 4.0f, 4.0f } },
        // Size 1: as wide as the widget, the travel is the height less the width.
        { 20, 100, 1.0f, false, 0.5f, { 0.0f, 40.0f, 20.0f, 20.0f } },
        // An odd width centres on its whole-pixel half.
        { 21, 100, 1.0f, false, 0.0f, { -0.5f, 79.0f, 21.0f, 21.0f } },
        { 21, 50, 0.2f, false, 1.0f, { 7.9f, 0.0f, 4.2f, 4.2f } },
    };
    for (const auto& c : cases)
    {
        const auto dot = ModSysVisWid::dot_bounds (c.width, c.height, c.size, c.bipolar, c.value);
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + " size " + juce::String (c.size)
                      + (c.bipolar ? " bipolar " : " unipolar ") + juce::String (c.value));
        EXPECT_NEAR (dot.getX(), c.expected.getX(), 1e-5f);
        EXPECT_NEAR (dot.getY(), c.expected.getY(), 1e-4f);
        EXPECT_NEAR (dot.getWidth(), c.expected.getWidth(), 1e-5f);
        EXPECT_NEAR (dot.getHeight(), c.expected.getHeight(), 1e-5f);
    }
}

TEST (ModSysVisWid, DrawsOneDotPerSoundingVoiceAndInMonoModeOnlyTheLinesVoice)
{
    VisFixture f;

    // Values recorded, but no voice sounds: nothing.
    f.vis->map (&f.synth.voice (2), 0.5f);
    f.vis->map (nullptr, 0.9f);
    f.widget->refresh();
    EXPECT_TRUE (dot_rows (f.paint()).empty());

    // Two sounding voices, one idle voice with a value of its own: two dots at their values.
    f.play (3, 0.25f);
    f.play (7, 0.75f);
    f.widget->refresh();
    auto dots = dot_rows (f.paint());
    ASSERT_EQ (dots.size(), 2u);
    EXPECT_NEAR (dots[0].getStart(), 24, 1); // 0.75 × 96 below the top of the travel's 96
    EXPECT_NEAR (dots[1].getStart(), 72, 1);

    // A released voice still sounds; a cleared one goes at the next tick although no value moved.
    f.synth.release (3);
    EXPECT_FALSE (f.widget->refresh());
    EXPECT_EQ (dot_rows (f.paint()).size(), 2u);
    f.synth.clear (3);
    EXPECT_TRUE (f.widget->refresh());
    EXPECT_EQ (dot_rows (f.paint()).size(), 1u);

    // Mono mode: only the voice that carries the line, whichever others sound.
    f.play (3, 0.25f);
    f.play (11, 0.5f);
    f.synth.mono.store (true);
    f.synth.mono_voice.store (11);
    f.widget->refresh();
    dots = dot_rows (f.paint());
    ASSERT_EQ (dots.size(), 1u);
    EXPECT_NEAR (dots[0].getStart(), 48, 1);
    EXPECT_EQ (f.widget->get_drawn_voices(), 1u << 11);
    f.synth.mono_voice.store (-1);
    f.widget->refresh();
    EXPECT_TRUE (dot_rows (f.paint()).empty()) << "mono without a line's voice draws nothing";
}

TEST (ModSysVisWid, ABipolarZeroSitsHalfwayAndSizeOneFillsTheWidth)
{
    VisFixture f;
    f.widget->_size = 1.0f;
    f.play (0, 0.0f);
    f.vis->set_bipolar (true);
    EXPECT_TRUE (f.widget->refresh());
    auto image = f.paint();
    auto dots = dot_rows (image);
    ASSERT_EQ (dots.size(), 1u);
    EXPECT_EQ (dots[0], juce::Range<int> (40, 60)) << "travel 80, halfway at 40, 20 high";
    const auto middle = image.getPixelAt (0, 50);
    EXPECT_GT (middle.getAlpha(), 0x80) << "the dot reaches the left edge";
    EXPECT_GT (image.getPixelAt (19, 50).getAlpha(), 0x80) << "and the right";

    // Back to unipolar without any value moving: repainted, the dot at the bottom.
    f.vis->set_bipolar (false);
    EXPECT_TRUE (f.widget->refresh());
    EXPECT_EQ (dot_rows (f.paint()), std::vector<juce::Range<int>> ({ { 80, 100 } }));
}

TEST (ModSysVisWid, PaintsTheNamedColourOrItsHighContrastFormAndNothingBeforeTheFirstTick)
{
    VisFixture f;
    f.play (5, 1.0f);
    EXPECT_TRUE (dot_rows (f.paint()).empty()) << "an empty copy draws nothing";
    f.widget->refresh();
    EXPECT_EQ (dot_rows (f.paint()).size(), 1u);

    struct Case
    {
        const char* name;
        bool high_contrast;
        juce::uint32 argb;
    };
    const Case cases[] = {
        { "vis_test_other", false, 0xff0000ff },
        { "vis_test_dot", false, dot_argb },
        { "vis_test_dot", true, 0xffff00ff },
        { "vis_test_other", true, 0xff0000ff }, // no high-contrast form: the colour itself
    };
    auto& registry = ColourRegistry::the_registry();
    for (const auto& c : cases)
    {
        f.widget->_dot_clr._name = c.name;
        registry.set_high_contrast_mode (c.high_contrast);
        EXPECT_EQ (dot_rows (f.paint(), juce::Colour (c.argb)).size(), 1u) << c.name << " " << c.high_contrast;
    }
    registry.set_high_contrast_mode (false);
}

TEST (ModSysVisWid, RepaintsOnlyWhenTheCopyOrTheDrawnVoicesOrThePolarityChange)
{
    VisFixture f;
    f.play (4, 0.5f);
    EXPECT_TRUE (f.widget->refresh()) << "the first tick fills the empty copy";
    EXPECT_EQ (f.widget->get_num_shown(), ModSysVisWid::num_values);
    EXPECT_FALSE (f.widget->refresh());

    struct Case
    {
        Voice* voice;
        float value;
        bool repaint;
    };
    const Case cases[] = {
        { &f.synth.voice (4), 0.5f, false },
        { &f.synth.voice (4), 0.6f, true },
        { &f.synth.voice (9), 0.1f, true },  // a silent voice's value is copied all the same
        { nullptr, 0.3f, true },             // and so is the voiceless one
        { nullptr, 0.3f, false },
        { &f.synth.voice (4), std::nanf (""), false }, // unordered counts as the same
    };
    for (const auto& c : cases)
    {
        f.vis->map (c.voice, c.value);
        EXPECT_EQ (f.widget->refresh(), c.repaint) << (c.voice != nullptr ? c.voice->_index : -1) << " " << c.value;
    }
    EXPECT_FLOAT_EQ (f.widget->get_shown_values()[4], 0.6f);
    EXPECT_FLOAT_EQ (f.widget->get_shown_values()[24], 0.3f);

    // After the first copy a tick allocates nothing, whatever changed.
    if (test::AllocationCounter::is_active())
        for (int i = 0; i < 8; ++i)
        {
            f.play (i, 0.1f * (float) i);
            const test::AllocationCounter counter;
            f.widget->refresh();
            f.widget->refresh();
            EXPECT_EQ (counter.allocations(), 0) << i;
        }
}

TEST (ModSysVisWid, AsksTheSourceForExactlyTheDrawnVoicesAndNothingWithoutOne)
{
    // Thirty voices, so that some lie beyond the block's slots.
    VisFixture f;
    test::FakeSynth synth (30);
    ModSysVisWid widget (nullptr, "vis_test_dot", 0.2f, f.vis, &synth);
    EXPECT_EQ (ModSysVisWid::source_of (*f.vis), &f.source);
    for (int i : { 1, 6, 23, 24, 29 })
        synth.start (i);
    widget.refresh();
    EXPECT_EQ (f.source.asked_voices(), juce::Array<int> ({ 1, 6, 23 })) << "nothing beyond voice 23";
    EXPECT_EQ (widget.get_drawn_voices(), (1u << 1) | (1u << 6) | (1u << 23));

    // Mono: the line's voice only.
    f.source.asked = {};
    synth.mono.store (true);
    synth.mono_voice.store (6);
    widget.refresh();
    EXPECT_EQ (f.source.asked_voices(), juce::Array<int> ({ 6 }));
}

TEST (ModSysVisWid, ABlockWithoutChainMapperChainOrSourceDrawsItsCopyAndEvaluatesNothing)
{
    VisFixture f;
    f.play (2, 0.5f);

    // The block's chain serves no source (before a source takes it, or after it let go).
    f.chain().set_mapper_chain (nullptr);
    EXPECT_EQ (ModSysVisWid::source_of (*f.vis), nullptr);
    f.widget->refresh();
    EXPECT_EQ (dot_rows (f.paint()).size(), 1u);
    EXPECT_TRUE (f.source.asked_voices().isEmpty());

    // A mapper chain without an owner.
    ModSrcMapperChain orphan (&f.synth, 24, nullptr);
    orphan.set_blockchain (f.environment.exp_chains[0]);
    EXPECT_EQ (ModSysVisWid::source_of (*f.vis), nullptr);
    f.vis->map (&f.synth.voice (2), 0.7f);
    EXPECT_TRUE (f.widget->refresh());
    EXPECT_EQ (dot_rows (f.paint()).size(), 1u);
    EXPECT_TRUE (f.source.asked_voices().isEmpty());

    // A block in no chain at all, and a display without a synthesizer: no dot, no question.
    auto loose = std::make_shared<ModSysVisBlock> ("exp1_ModVis_9", "ModVis_9", "ModVis", "VISUALIZER", "VISU", 9, 0, "",
                                                   nullptr, "", juce::StringArray(), juce::StringArray(),
                                                   &f.block_model);
    loose->_init();
    EXPECT_EQ (ModSysVisWid::source_of (*loose), nullptr);
    ModSysVisWid unchained (nullptr, "vis_test_dot", 0.2f, loose, &f.synth);
    unchained.setSize (20, 100);
    loose->map (&f.synth.voice (2), 1.0f);
    unchained.refresh();
    EXPECT_EQ (unchained.get_drawn_voices(), 1u << 2);

    ModSysVisWid blind (nullptr, "vis_test_dot", 0.2f, f.vis, nullptr);
    blind.setSize (20, 100);
    blind.refresh();
    EXPECT_EQ (blind.get_drawn_voices(), 0u);
    EXPECT_TRUE (f.source.asked_voices().isEmpty());
}

TEST (ModSysVisWidWindow, ATickRepaintsTheShownWidgetOnlyOnAChange)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display";

    VisFixture f;
    f.play (1, 0.5f);
    f.widget->refresh();

    juce::Component window;
    window.setBounds (100, 100, 20, 100);
    f.widget->setBounds (0, 0, 20, 100);
    window.addAndMakeVisible (*f.widget);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (test::run_message_loop_until ([&] { return f.widget->_paints.load() > 0; }));

    const auto paints_after = [&] (std::function<void()> change, bool expect_change) {
        return test::paints_after_tick (
            *f.widget, f.widget->_paints,
            [&] {
                change();
                f.widget->refresh();
            },
            expect_change);
    };
    EXPECT_EQ (paints_after ([&] { f.vis->map (&f.synth.voice (1), 0.8f); }, true), 1);
    EXPECT_EQ (paints_after ([&] { f.synth.start (2); }, true), 1);
    EXPECT_EQ (paints_after ([&] { f.vis->map (&f.synth.voice (1), 0.8f); }, false), 0);
    EXPECT_EQ (paints_after ([] {}, false), 0);
    window.removeFromDesktop();
}

} // namespace mod_sys_vis_wid_test
} // namespace tlvn
