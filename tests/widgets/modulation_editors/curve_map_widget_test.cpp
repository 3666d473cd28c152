#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/mapper_blocks.h"
#include "modulation/mod_src_provider.h"
#include "modulation/modulation_registry.h"
#include "params/plugin_param.h"
#include "support/allocation_counter.h"
#include "support/colour_table.h"
#include "support/desktop_window.h"
#include "support/instance_fixture.h"
#include "support/repaint_count.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "widgets/modulation_editors/curve_map_widget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tlvn
{
namespace curve_map_widget_test
{

TEST (CurveMapWidget, HasOnePointPerFivePixelsAndAtLeastTwenty)
{
    struct Case
    {
        int width, points;
    };
    const Case cases[] = { { 0, 20 }, { 50, 20 }, { 104, 20 }, { 105, 21 }, { 500, 100 }, { 16384, 3276 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (CurveMapWidget::num_points (c.width), c.points) << c.width;
        EXPECT_EQ ((int)CurveMapWidget::curve_points (c.width, 40, 0.5f, 2.0f).size(), c.points) << c.width;
    }
}

TEST (CurveMapWidget, IsStraightAtZeroAndBowsWithTheBend)
{
    // Zero: the diagonal from (0, H) to (W, 0), the ends exactly on the corners.
    const auto straight = CurveMapWidget::curve_points (500, 200, 0.0f, 2.0f);
    ASSERT_EQ (straight.size(), 100u);
    EXPECT_EQ (straight.front(), juce::Point<float> (0.0f, 200.0f));
    EXPECT_EQ (straight.back(), juce::Point<float> (500.0f, 0.0f));
    for (const auto& p : straight)
        EXPECT_NEAR (p.x / 500.0f + p.y / 200.0f, 1.0f, 1e-5f) << p.toString();

    // t^e with e = curvature^(-bend): the middle point of a 21-point curve sits at t = 0.5.
    struct Case
    {
        float bend, curvature;
    };
    const Case cases[] = { { 1.0f, 2.0f }, { -1.0f, 2.0f }, { 2.0f, 2.2f }, { -0.3f, 5.0f } };
    for (const auto& c : cases)
    {
        const auto points = CurveMapWidget::curve_points (105, 100, c.bend, c.curvature);
        ASSERT_EQ (points.size(), 21u);
        const double e = std::pow (c.curvature, -c.bend);
        EXPECT_NEAR (points[10].y, (1.0 - std::pow (0.5, e)) * 100.0, 1e-3) << c.bend;
        // Up and left for positive bends (smaller y than the diagonal), down and right otherwise.
        EXPECT_EQ (points[10].y<50.0f, c.bend> 0.0f) << c.bend;
        EXPECT_EQ (points.front(), juce::Point<float> (0.0f, 100.0f));
        EXPECT_EQ (points.back(), juce::Point<float> (105.0f, 0.0f));
    }

    // No curve where the exponent is no positive number: for a curvature the script may set to
    // 0, below 0 or to nothing sensible, or a bend that overflows it.
    EXPECT_TRUE (CurveMapWidget::curve_points (100, 100, -2000.0f, 2.0f).empty());
    for (const float curvature : { 0.0f, -2.0f, std::nanf ("") })
        EXPECT_TRUE (CurveMapWidget::curve_points (100, 100, 0.5f, curvature).empty()) << curvature;
}

/** A whole instance with a curve block in the first LFO's mapper strip, and a curve display over
    the block's bend parameter. */
struct CurveInstance
{
    CurveInstance()
    {
        test::add_colours ("curve_test_line = FF00FF00\n");
        auto& model = instance.model();
        const auto block = model._cfo_chains[0]->find_pooled_block ("ModSysCurve_1");
        EXPECT_NE (std::dynamic_pointer_cast<ModSysCurveBlock> (block), nullptr);
        EXPECT_TRUE (model._cfo_strips[0]->user_action_append_block (*block).isValid());
        param = block->_params[0];
        widget = std::make_unique<CurveMapWidget> (nullptr, param);
        widget->_line_clr._name = "curve_test_line";
        widget->setSize (100, 100);
    }

    void set_bend (float ranged) { param->value->set_value_01_wo_um (param->value->convert_to_01 (ranged)); }

    /** Renders `blocks` host blocks with the messages in the first, on a thread of its own. */
    void play (const std::vector<juce::MidiMessage>& messages, int blocks)
    {
        auto& processor = *instance.processor;
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        ASSERT_TRUE (test::run_off_message_thread (
            [&]
            {
                juce::AudioBuffer<float> buffer (2, 256);
                juce::MidiBuffer midi;
                for (const auto& m : messages)
                    midi.addEvent (m, 0);
                for (int i = 0; i < blocks; ++i)
                {
                    buffer.clear();
                    processor.processBlock (buffer, midi);
                    midi.clear();
                }
            },
            30000));
    }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, widget->getWidth(), widget->getHeight(), true);
        juce::Graphics g (image);
        widget->paint (g);
        return image;
    }

    test::Instance instance;
    std::shared_ptr<PluginParam> param;
    std::unique_ptr<CurveMapWidget> widget;
};

TEST (CurveMapWidget, FollowsTheCurveBlocksBendAndItsModulation)
{
    CurveInstance f;
    ASSERT_NE (f.param, nullptr);
    EXPECT_EQ (f.widget->get_shown_value(), CurveMapWidget::not_shown_yet);

    // Nothing is drawn before the first tick; the default bend 0 then gives the diagonal.
    auto image = f.paint();
    EXPECT_EQ (image.getPixelAt (50, 50).getAlpha(), 0);
    f.widget->timerCallback();
    EXPECT_EQ (f.widget->get_shown_value(), 0.0f);
    image = f.paint();
    EXPECT_GT (image.getPixelAt (50, 50).getAlpha(), 0xc0); // a 2-pixel line through the centre
    EXPECT_EQ (image.getPixelAt (50, 50).withAlpha (1.0f), juce::Colour (0xff00ff00));
    EXPECT_EQ (image.getPixelAt (25, 25).getAlpha(), 0);

    // A new plain value shows at the next tick, in the parameter's range.
    f.set_bend (1.5f);
    EXPECT_EQ (f.widget->get_shown_value(), 0.0f);
    f.widget->timerCallback();
    EXPECT_FLOAT_EQ (f.widget->get_shown_value(), 1.5f);

    // Modulated by the main envelope of a held note: the bend the mapper itself works with.
    f.set_bend (-1.0f);
    auto& model = f.instance.model();
    const auto list = model._mod_src_provider->get_newest_list();
    ASSERT_NE (list, nullptr);
    juce::String envelope_id;
    for (const auto& source : *list)
        if (source->get_type() == "MAIN_ADSR")
            envelope_id = source->_object_id;
    ASSERT_TRUE (envelope_id.isNotEmpty());
    model._modulation_registry->user_action_create_modulation (envelope_id, f.param->value->_object_id, 0.5f, true);
    f.play ({ juce::MidiMessage::noteOn (1, 60, 0.9f) }, 60);

    f.widget->timerCallback();
    const float modulated = f.widget->get_shown_value();
    EXPECT_EQ (modulated, f.param->get_globally_modulated_value());
    EXPECT_GT (modulated, -1.0f + 0.1f) << "the held note moves the bend";
    EXPECT_LE (modulated, 2.0f);
}

TEST (CurveMapWidget, ItsTimerAllocatesNothingAndRepaintsOnlyOnChange)
{
    CurveInstance f;
    f.widget->timerCallback();

    if (test::AllocationCounter::is_active())
    {
        for (int i = 0; i < 10; ++i)
        {
            f.set_bend (i * 0.1f);
            const test::AllocationCounter counter;
            f.widget->timerCallback();
            f.widget->timerCallback();
            EXPECT_EQ (counter.allocations(), 0);
        }
    }

    if (! test::has_display())
        return;

    // An opaque window with the pointer parked in it.
    test::DesktopWindow window ({ 1700, 900, 120, 80 });
    window.add (*f.widget, { 0, 0, 120, 80 });
    ASSERT_TRUE (test::run_message_loop_until ([&] { return f.widget->_paints.load() > 0; }));

    const auto paints_after_tick = [&] (float bend)
    {
        const bool change = bend != f.widget->get_shown_value();
        return test::paints_after_tick (
            *f.widget, f.widget->_paints,
            [&]
            {
                f.set_bend (bend);
                f.widget->timerCallback();
            },
            change);
    };
    const float shown = f.widget->get_shown_value();
    EXPECT_EQ (paints_after_tick (shown), 0);
    EXPECT_EQ (paints_after_tick (0.5f), 1);
    EXPECT_EQ (paints_after_tick (0.5f), 0);
    EXPECT_EQ (paints_after_tick (-0.5f), 1);
}

} // namespace curve_map_widget_test
} // namespace tlvn
