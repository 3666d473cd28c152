#include "widgets/meters/level_display.h"

#include "the_plugin/the_model.h"
#include "support/allocation_counter.h"
#include "support/colour_table.h"
#include "support/instance_fixture.h"
#include "support/repaint_count.h"
#include "support/same_pixels.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

namespace tlvn
{
namespace level_display_test
{

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

/** Colours of their own, so a pixel tells which of the display's colours painted it. */
void use_test_colours (LevelDisplay& display)
{
    test::add_colours ("lvl_t_active = ff00ff00\n"
                       "lvl_t_inactive = ff000080\n"
                       "lvl_t_hot = ffffff00\n"
                       "lvl_t_clipped = ffff0000\n"
                       "lvl_t_hot_clipped = ffff00ff\n");
    display._active_clr._name = "lvl_t_active";
    display._inactive_clr._name = "lvl_t_inactive";
    display._hot_clr._name = "lvl_t_hot";
    display._clipped_clr._name = "lvl_t_clipped";
    display._hot_clipped_clr._name = "lvl_t_hot_clipped";
}

/** What one paint of the component draws on a clear image of its size. */
juce::Image painted (juce::Component& widget)
{
    juce::Image image (juce::Image::ARGB, widget.getWidth(), widget.getHeight(), true);
    juce::Graphics g (image);
    widget.paint (g);
    return image;
}

/** One letter per LED as painted: A active, I inactive, H hot, C clipped, X hot clipped,
    . nothing, ? any other colour. */
std::string paint_leds (LevelDisplay& display, int leds, int pitch = 10)
{
    display.setSize (leds * pitch, 6);
    const auto image = painted (display);

    std::string text;
    for (int i = 0; i < leds; ++i)
    {
        const auto c = image.getPixelAt (i * pitch + 1, 3).getARGB();
        EXPECT_EQ (image.getPixelAt (i * pitch + pitch * 3 / 4, 3).getAlpha(), 0) << "LEDs are half a pitch wide";
        text += c == 0xff00ff00u   ? 'A'
                : c == 0xff000080u ? 'I'
                : c == 0xffffff00u ? 'H'
                : c == 0xffff0000u ? 'C'
                : c == 0xffff00ffu ? 'X'
                : (c >> 24) == 0   ? '.'
                                   : '?';
    }
    return text;
}

TEST (LevelDisplayScale, PeaksMapFromMinusRangeToTwelveDbAndBrokenPeaksReadAsSilence)
{
    struct Case
    {
        float peak;
        float range;
        float level;
    };
    const Case cases[] = {
        { 1.0f, 60.0f, 63.0103f / 72.0f },
        { 0.001f, 60.0f, 3.0103f / 72.0f }, // −60 dB + 3.0103
        { 0.0f, 60.0f, 0.0f },
        { 0.000001f, 60.0f, 0.0f },         // the silence threshold itself
        { 10.0f, 60.0f, 1.0f },             // +23 dB is past the top
        { 2.8f, 24.0f, (20.0f * std::log10 (2.8f) + 3.0103f + 24.0f) / 36.0f },
        { -0.5f, 60.0f, 0.0f },
        { nan, 60.0f, 0.0f },
        { inf, 60.0f, 0.0f },
        { -inf, 60.0f, 0.0f },
        { 1.0f, -12.0f, 0.0f }, // no span at all
        { 1.0f, nan, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (LevelDisplay::level_of (c.peak, c.range), c.level, 1e-6f) << c.peak << " over " << c.range;

    EXPECT_NEAR (LevelDisplay::zero_mark (60.0f, 25), 20.8333f, 1e-4f);
}

TEST (LevelDisplayPaint, LedsLightUpToTheLevelAndTheHotZoneStartsAtZeroDb)
{
    auto meter = std::make_shared<PeakMeter>();
    LevelDisplay display (nullptr, meter);
    display.stopTimer();
    use_test_colours (display);
    display._n_leds = 25.0f;

    struct Case
    {
        float peak;
        bool clipped;
        const char* leds;
    };
    const Case cases[] = {
        { 0.0f, false, "IIIIIIIIIIIIIIIIIIIIIHHHH" },
        { 1.0f, false, "AAAAAAAAAAAAAAAAAAAAAHHHH" }, // LED 21 lit, but lit hot is the hot colour
        { 1.0f, true, "CCCCCCCCCCCCCCCCCCCCCXHHH" },  // 0-21 lit, 21 is hot
        { 0.001f, false, "AAIIIIIIIIIIIIIIIIIIIHHHH" }, // level 0.042: lit 1.05
        { 10.0f, true, "CCCCCCCCCCCCCCCCCCCCCXXXX" },
        { 0.0f, true, "IIIIIIIIIIIIIIIIIIIIIHHHH" },
        { nan, false, "IIIIIIIIIIIIIIIIIIIIIHHHH" },
        { -3.0f, false, "IIIIIIIIIIIIIIIIIIIIIHHHH" },
        { inf, true, "IIIIIIIIIIIIIIIIIIIIIHHHH" },
    };
    for (const auto& c : cases)
    {
        meter->_level.store (c.peak);
        meter->_clipped.store (c.clipped);
        display.timerCallback(); // paint draws what the tick kept
        EXPECT_EQ (paint_leds (display, 25), c.leds) << c.peak << (c.clipped ? " clipped" : "");
        EXPECT_EQ (display._last_level, LevelDisplay::level_of (c.peak, 60.0f));
    }
}

TEST (LevelDisplayPaint, NoLedCountOrNoMeterDrawsNothing)
{
    auto meter = std::make_shared<PeakMeter>();
    meter->_level.store (1.0f);
    LevelDisplay display (nullptr, meter);
    display.stopTimer();
    use_test_colours (display);

    for (const float n : { 0.0f, 0.9f, -5.0f, nan, -inf })
    {
        display._n_leds = n;
        EXPECT_EQ (paint_leds (display, 4), "....") << n;
    }

    LevelDisplay unbound (nullptr, nullptr);
    unbound.stopTimer();
    use_test_colours (unbound);
    unbound._n_leds = 4.0f;
    EXPECT_EQ (paint_leds (unbound, 4), "....");
    unbound.timerCallback(); // nothing to read
    EXPECT_EQ (unbound._last_level, -1.0f);
}

TEST (ClipIndicatorPaint, ACentredCircleInTheStatesColourAndUnknownStatesKeepTheContextColour)
{
    test::add_colours ("clip_t_0 = ff000001\nclip_t_1 = ff000002\nclip_t_2 = ff000003\n");
    std::atomic<int> state { 0 };
    ClipIndicator lamp (nullptr, [&] { return state.load(); });
    lamp.stopTimer();
    lamp._clr0._name = "clip_t_0";
    lamp._clr1._name = "clip_t_1";
    lamp._clr2._name = "clip_t_2";
    lamp.setSize (40, 20);

    for (const auto [value, argb] : { std::pair { 0, 0xff000001u }, std::pair { 1, 0xff000002u },
                                      std::pair { 2, 0xff000003u }, std::pair { 7, 0xff123456u },
                                      std::pair { -1, 0xff123456u } })
    {
        state = value;
        lamp.timerCallback(); // paint draws what the tick kept
        juce::Image image (juce::Image::ARGB, 40, 20, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colour (0xff123456u));
            lamp.paint (g);
        }
        EXPECT_EQ (lamp._last_state, value);
        EXPECT_EQ (image.getPixelAt (20, 10).getARGB(), argb) << value;
        // A circle of diameter 20 at x 10: the corners of its square and the sides stay empty.
        EXPECT_EQ (image.getPixelAt (11, 1).getAlpha(), 0) << value;
        EXPECT_EQ (image.getPixelAt (5, 10).getAlpha(), 0) << value;
        EXPECT_EQ (image.getPixelAt (34, 10).getAlpha(), 0) << value;
        EXPECT_EQ (image.getPixelAt (11, 10).getARGB(), argb) << value;
        EXPECT_EQ (image.getPixelAt (28, 10).getARGB(), argb) << value;
    }

    ClipIndicator without_state (nullptr, {});
    without_state.stopTimer();
    without_state.setSize (10, 10);
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    {
        juce::Graphics g (image);
        without_state.paint (g);
    }
    without_state.timerCallback();
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);
    EXPECT_EQ (without_state._last_state, -1);
}

TEST (MeterPaint, PaintDrawsWhatTheLastTickKeptAndNeverWhatTheAudioThreadWroteSince)
{
    auto meter = std::make_shared<PeakMeter>();
    meter->_level.store (0.001f);
    std::atomic<int> state { 1 };
    LevelDisplay display (nullptr, meter);
    ClipIndicator lamp (nullptr, [&] { return state.load(); });
    display.stopTimer();
    lamp.stopTimer();
    use_test_colours (display);
    display._n_leds = 25.0f;
    test::add_colours ("clip_t_0 = ff000001\nclip_t_1 = ff000002\nclip_t_2 = ff000003\n");
    lamp._clr0._name = "clip_t_0";
    lamp._clr1._name = "clip_t_1";
    lamp._clr2._name = "clip_t_2";
    lamp.setSize (20, 20);

    // Both take a first reading when made, so their first paint already shows the output.
    EXPECT_EQ (paint_leds (display, 25), "AAIIIIIIIIIIIIIIIIIIIHHHH");
    EXPECT_EQ (painted (lamp).getPixelAt (10, 10).getARGB(), 0xff000002u);

    struct Case
    {
        float peak;
        bool clipped;
        int lamp_state;
        const char* leds;
    };
    const Case cases[] = {
        { 1.0f, false, 2, "AAAAAAAAAAAAAAAAAAAAAHHHH" },
        { 1.0f, true, 2, "CCCCCCCCCCCCCCCCCCCCCXHHH" }, // only the clip flag moved
        { 0.0f, true, 0, "IIIIIIIIIIIIIIIIIIIIIHHHH" },
        { 0.001f, false, 1, "AAIIIIIIIIIIIIIIIIIIIHHHH" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.peak << (c.clipped ? " clipped, lamp " : ", lamp ") << c.lamp_state);
        const auto leds_before = painted (display);
        const auto lamp_before = painted (lamp);

        // The output stage writes on a thread of its own; until the next tick paint shows none of it.
        std::thread audio ([&] {
            meter->_level.store (c.peak);
            meter->_clipped.store (c.clipped);
            state = c.lamp_state;
        });
        audio.join();
        EXPECT_TRUE (test::same_pixels (painted (display), leds_before));
        EXPECT_TRUE (test::same_pixels (painted (lamp), lamp_before));

        display.timerCallback();
        lamp.timerCallback();
        EXPECT_EQ (paint_leds (display, 25), c.leds);
        EXPECT_EQ (painted (lamp).getPixelAt (10, 10).getARGB(), 0xff000001u + (juce::uint32) c.lamp_state);
    }
}

TEST (MeterTimers, TicksAllocateNothingAfterTheFirst)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "the allocation counter is off in this build";

    auto meter = std::make_shared<PeakMeter>();
    std::atomic<int> state { 0 };
    LevelDisplay display (nullptr, meter);
    ClipIndicator lamp (nullptr, [&] { return state.load(); });
    display.stopTimer();
    lamp.stopTimer();
    display.timerCallback();
    lamp.timerCallback();

    test::AllocationCounter counter;
    for (int tick = 0; tick < 50; ++tick)
    {
        meter->_level.store (0.02f * (float) tick);
        state = tick % 3;
        display.timerCallback(); // changed every time: each asks for a repaint
        lamp.timerCallback();
    }
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);
}

/** A widget that counts its paints. */
template <typename Widget>
struct Counted : Widget
{
    using Widget::Widget;

    void paint (juce::Graphics& g) override
    {
        ++paints;
        Widget::paint (g);
    }

    std::atomic<int> paints { 0 };
};

/** A real window on the test display holding a level display and a clip lamp. */
class MeterWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
    }

    void TearDown() override
    {
        display.reset();
        lamp.reset();
        window.reset();
    }

    void open (std::shared_ptr<PeakMeter> meter, std::function<int()> clip_state)
    {
        window = std::make_unique<juce::Component>();
        window->setOpaque (true);
        window->setBounds (1560, 1000, 300, 60);
        display = std::make_unique<Counted<LevelDisplay>> (nullptr, std::move (meter));
        display->_n_leds = 25.0f;
        display->setBounds (0, 0, 250, 20);
        lamp = std::make_unique<Counted<ClipIndicator>> (nullptr, std::move (clip_state));
        lamp->setBounds (260, 0, 20, 20);
        window->addAndMakeVisible (*display);
        window->addAndMakeVisible (*lamp);
        window->addToDesktop (0);
        window->setVisible (true);
        ASSERT_TRUE (test::run_message_loop_until ([this] { return display->paints > 0 && lamp->paints > 0; }));
    }

    std::unique_ptr<juce::Component> window;
    std::unique_ptr<Counted<LevelDisplay>> display;
    std::unique_ptr<Counted<ClipIndicator>> lamp;
};

TEST_F (MeterWindow, RepaintOnlyWhenTheLevelOrTheStateChanged)
{
    auto meter = std::make_shared<PeakMeter>();
    std::atomic<int> state { 0 };
    open (meter, [&] { return state.load(); });
    display->stopTimer(); // only the ticks below look at the values
    lamp->stopTimer();
    const auto display_tick = [&] { display->timerCallback(); };
    const auto lamp_tick = [&] { lamp->timerCallback(); };

    // Unchanged: a tick does not repaint.
    EXPECT_EQ (test::paints_after_tick (*display, display->paints, display_tick, false), 0);
    EXPECT_EQ (test::paints_after_tick (*lamp, lamp->paints, lamp_tick, false), 0);

    // Changed: one tick repaints, the paint shows it, and the next tick is quiet again.
    meter->_level.store (0.5f);
    state = 2;
    EXPECT_GE (test::paints_after_tick (*display, display->paints, display_tick, true), 1);
    EXPECT_GE (test::paints_after_tick (*lamp, lamp->paints, lamp_tick, true), 1);
    EXPECT_EQ (display->_last_level, LevelDisplay::level_of (0.5f, 60.0f));
    EXPECT_EQ (lamp->_last_state, 2);
    EXPECT_EQ (test::paints_after_tick (*display, display->paints, display_tick, false), 0);
    EXPECT_EQ (test::paints_after_tick (*lamp, lamp->paints, lamp_tick, false), 0);

    // The clip flag alone changes the LEDs' colour: that too repaints, once.
    meter->_clipped.store (true);
    EXPECT_GE (test::paints_after_tick (*display, display->paints, display_tick, true), 1);
    EXPECT_TRUE (display->_last_clipped);
    EXPECT_EQ (test::paints_after_tick (*display, display->paints, display_tick, false), 0);
}

/** A real instance whose audio runs on a thread of its own as a host runs it, playing a chord
    from the first block on, with a count of the samples it rendered. */
struct PlayingInstance
{
    PlayingInstance()
    {
        instance.processor->setRateAndBufferSizeDetails (48000.0, 256);
        instance.processor->prepareToPlay (48000.0, 256);
        audio = std::thread ([this] {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            bool first = true;
            while (! stop.load())
            {
                midi.clear();
                // After the default patch's 16 chunks of all-notes-off the chord starts.
                if (first && samples.load() >= 1024)
                {
                    int channel = 2;
                    for (int key : { 48, 55, 60, 64, 67 })
                        midi.addEvent (juce::MidiMessage::noteOn (channel++, key, 1.0f), 0);
                    first = false;
                }
                buffer.clear();
                instance.processor->processBlock (buffer, midi);
                samples += buffer.getNumSamples();
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });
    }

    ~PlayingInstance()
    {
        stop = true;
        audio.join();
        instance.processor->releaseResources();
    }

    TheModel& model() { return instance.model(); }

    test::Instance instance;
    std::atomic<bool> stop { false };
    std::atomic<juce::int64> samples { 0 };
    std::thread audio;
};

TEST_F (MeterWindow, TheMetersAndTheLampFollowAPlayingInstanceDrivenIntoClipping)
{
    PlayingInstance playing;
    auto out = playing.model()._out;
    const auto gain = playing.model()._param_registry->get_param ("master_gain");
    ASSERT_NE (gain, nullptr);
    gain->value->set_value_01_wo_um (1.0f); // +48 dB: any note clips

    open (out->_meter_l, [out] { return out->get_did_clip(); });

    // The widgets' own timers pick the clipping up from the running audio.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return lamp->_last_state == 2; }));
    ASSERT_TRUE (test::run_message_loop_until ([&] { return display->_last_level >= LevelDisplay::level_of (1.0f, 60.0f); }));

    // Silenced: the lamp holds for 10000 samples after the last clipping chunk, then goes out
    // (the limiter is off, so it never shows 1).
    gain->value->set_value_01_wo_um (0.0f);
    const auto quiet_from = playing.samples.load();
    ASSERT_TRUE (test::run_message_loop_until ([&] { return lamp->_last_state == 0; }));
    EXPECT_GE (playing.samples.load() - quiet_from, TheOut::clip_light_samples);
    ASSERT_TRUE (test::run_message_loop_until ([&] { return display->_last_level < 0.5f; }));
}

} // namespace level_display_test
} // namespace tlvn
