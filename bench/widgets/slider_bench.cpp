// What the editor's knobs cost on the message thread:
//  - one paint of a bound 60 x 60 slider in each of the bar, dial and tuning styles, into an
//    image as the software renderer paints (a page of knobs redraws at 30 frames a second, so
//    the aim is under 0.5 ms a paint);
//  - one 33 ms tick over a page of 300 bound sliders while the host automates 20 of them: the
//    20 value deliveries the host's changes cause on the message thread, then the modulation
//    tick of every slider (the aim is under 2 ms, so a drag on the page never stutters).

#include "widgets/slider_styles/slider_style.h"
#include "widgets/slider_widget.h"

#include "support/fixed_value.h"
#include "support/instance_fixture.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace tlvn
{
namespace slider_bench
{

/** One bound slider in a style, painted again and again while its value and modulation move. */
void paint_style (benchmark::State& state, const char* style_key)
{
    auto value = std::make_shared<test::FixedValue> ("bench_value", 3.0f);
    value->range = { -24.0f, 24.0f };
    ParamDescription description;
    description.bipolar = false;
    auto param = std::make_shared<PluginParam> (description, value, 1);

    SliderWidget slider (nullptr);
    slider._style = SliderStyleFactory::the_factory().create (style_key);
    if (slider._style == nullptr)
    {
        state.SkipWithError ("no such style");
        return;
    }
    slider._style->set_slider_attributes (slider);
    slider.sync_to (param, nullptr);
    slider.stopTimer();
    slider.setBounds (0, 0, 60, 60);

    juce::Image image (juce::Image::ARGB, 60, 60, true);
    float modulation = 0.0f;
    for (auto _ : state)
    {
        param->modulated_value._agg_sum.store (modulation);
        slider.take_values();
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        slider.paint (g);
        modulation = modulation > 0.5f ? -0.5f : modulation + 0.01f;
    }
    state.counters["paints/s"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}

void paint_bar (benchmark::State& state) { paint_style (state, "bar"); }
void paint_dial (benchmark::State& state) { paint_style (state, "dial"); }
void paint_full_dial (benchmark::State& state) { paint_style (state, "full_dial"); }
void paint_elegant_dial (benchmark::State& state) { paint_style (state, "elegant_dial"); }
void paint_tuning (benchmark::State& state) { paint_style (state, "tuning"); }
BENCHMARK (paint_bar)->Unit (benchmark::kMicrosecond);
BENCHMARK (paint_dial)->Unit (benchmark::kMicrosecond);
BENCHMARK (paint_full_dial)->Unit (benchmark::kMicrosecond);
BENCHMARK (paint_elegant_dial)->Unit (benchmark::kMicrosecond);
BENCHMARK (paint_tuning)->Unit (benchmark::kMicrosecond);

/** A page of 300 sliders bound to the instance's host parameters (several sliders share a
    parameter where there are fewer), 20 of whose parameters a host thread keeps moving. With
    the argument 1 the page is a window on the display, so each repaint marks a region of it;
    with 0 it is off screen. */
void tick_300_sliders (benchmark::State& state)
{
    test::Instance instance;
    auto* registry = instance.model().get_param_registry();
    auto* undo = instance.model().get_undo_manager();
    const auto ids = registry->get_all_host_param_ids();

    juce::Component page;
    std::vector<std::unique_ptr<SliderWidget>> sliders;
    for (int i = 0; i < 300; ++i)
    {
        auto slider = std::make_unique<SliderWidget> (nullptr);
        slider->_style = SliderStyleFactory::the_factory().create ("elegant_dial");
        slider->_style->set_slider_attributes (*slider);
        slider->sync_to (registry->get_param (ids[i % ids.size()]), undo);
        slider->stopTimer(); // ticked by hand below
        slider->setBounds ((i % 20) * 60, (i / 20) * 60, 60, 60);
        page.addAndMakeVisible (*slider);
        sliders.push_back (std::move (slider));
    }

    if (state.range (0) == 1)
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            state.SkipWithError ("no display");
            return;
        }
        page.setBounds (0, 0, 1200, 900);
        page.addToDesktop (0);
        page.setVisible (true);
    }

    std::vector<juce::RangedAudioParameter*> automated;
    for (int i = 0; i < 20; ++i)
        if (auto* host = dynamic_cast<HostParameter*> (sliders[(size_t) i]->_bound_param->value.get()))
            automated.push_back (&host->get_parameter());

    std::atomic<bool> stop { false };
    std::thread host ([&] {
        float phase = 0.0f;
        while (! stop)
        {
            for (auto* p : automated)
                p->setValueNotifyingHost (0.5f + 0.4f * std::sin (phase));
            phase += 0.01f;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    for (auto _ : state)
    {
        // What reaches the message thread of the host's changes: one delivery per parameter.
        for (size_t i = 0; i < automated.size(); ++i)
        {
            auto& syncer = sliders[i]->_syncer->_value_syncer;
            syncer.value_changed (automated[i]->getValue());
        }
        for (auto& slider : sliders)
            slider->timerCallback();
    }
    stop = true;
    host.join();
    state.counters["sliders"] = 300;
}
BENCHMARK (tick_300_sliders)->Unit (benchmark::kMillisecond)->Arg (0)->Arg (1);

} // namespace slider_bench
} // namespace tlvn
