/*
 * Tests the small bar that shows a modulation source's current value. The timer callback reads the
 * source and keeps the value, and painting uses only what was kept; the tests stop the timer and
 * call the callback themselves, so each poll happens at a known moment. They check the bar's
 * geometry as plain arithmetic, then its pixels, its repaints in a real window, and at last that
 * polling goes on while another thread holds the state lock and audio is playing.
 */
#include "modulation/mod_src_provider.h"
#include "state/lock_with_counter.h"
#include "support/allocation_counter.h"
#include "support/colour_table.h"
#include "support/desktop_window.h"
#include "support/fake_mod_src.h"
#include "support/instance_fixture.h"
#include "support/playing_voices.h"
#include "support/repaint_count.h"
#include "support/test_environment.h"
#include "widgets/modulation_editors/mod_src_value_widget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace tlvn
{
namespace mod_src_value_widget_test
{

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

/** A source that counts how often its value is read. */
struct CountingSource : test::FakeModSrc
{
    float get_agg_value() const override
    {
        ++reads;
        return FakeModSrc::get_agg_value();
    }
    bool is_bipolar() const override { return bipolar.load(); }

    // Mutable because the getter that counts is const.
    mutable std::atomic<int> reads { 0 };
    std::atomic<bool> bipolar { false };
};

/** A bar that counts its paints. */
struct CountingBar : ModSrcValueWidget
{
    using ModSrcValueWidget::ModSrcValueWidget;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        ModSrcValueWidget::paint (g);
    }
    std::atomic<int> paints { 0 };
};

TEST (ModSrcValueWidget, BarsFillFromTheLeftOrFromTheCentreAndStayInside)
{
    // The width is 100 and the height 6 throughout. A unipolar bar grows from the left edge: 0.25
    // gives 25 pixels. A bipolar one grows from the centre at 50 by value times factor times 50:
    // 0.1 with factor 2 gives 10 pixels to the right, -0.25 gives 25 to the left. Values past an
    // end stop at the edge. NaN counts as 0, and so does infinity times a factor of 0, which is
    // NaN in floating point.
    struct Case
    {
        const char* name;
        float value;
        bool bipolar;
        float factor;
        juce::Rectangle<int> bar;
    };
    const Case cases[] = {
        { "unipolar quarter", 0.25f, false, 1.0f, { 0, 0, 25, 6 } },
        { "unipolar above the end", 1.5f, false, 1.0f, { 0, 0, 100, 6 } },
        { "unipolar below 0", -0.2f, false, 1.0f, { 0, 0, 0, 6 } },
        // The empty part is truncated: 100 - trunc (66.7).
        { "unipolar truncates the rest", 0.333f, false, 1.0f, { 0, 0, 34, 6 } },
        { "bipolar positive", 0.1f, true, 2.0f, { 50, 0, 10, 6 } },
        { "bipolar negative", -0.25f, true, 2.0f, { 25, 0, 25, 6 } },
        // -0.3 as a float lies just below -0.3: its edge is at 19.99..., truncated to 19.
        { "bipolar negative, truncated", -0.3f, true, 2.0f, { 19, 0, 31, 6 } },
        { "bipolar at the end", 0.5f, true, 2.0f, { 50, 0, 50, 6 } },
        { "bipolar beyond the end", 3.0f, true, 2.0f, { 50, 0, 50, 6 } },
        { "bipolar factor 1", -1.0f, true, 1.0f, { 0, 0, 50, 6 } },
        { "no number, unipolar", nan, false, 1.0f, { 0, 0, 0, 6 } },
        { "no number, bipolar", nan, true, 2.0f, { 50, 0, 0, 6 } },
        { "infinite, unipolar", inf, false, 1.0f, { 0, 0, 100, 6 } },
        { "minus infinite, unipolar", -inf, false, 1.0f, { 0, 0, 0, 6 } },
        { "infinite, bipolar", inf, true, 2.0f, { 50, 0, 50, 6 } },
        { "minus infinite, bipolar", -inf, true, 2.0f, { 0, 0, 50, 6 } },
        { "infinite times a factor of 0", inf, true, 0.0f, { 50, 0, 0, 6 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (ModSrcValueWidget::bar_bounds (100, 6, c.value, c.bipolar, c.factor), c.bar);
    }
}

TEST (ModSrcValueWidget, PaintDrawsThePolledValueInItsColourAndNeverAsksTheSource)
{
    test::add_colours ("mod_src_value = FFFF0000\n");
    auto source = std::make_shared<CountingSource>();
    source->aggregate = 0.5f;
    ModSrcValueWidget bar (nullptr, source);
    // With the timer stopped, the source is polled only by the explicit calls below, which makes
    // the count of reads exact.
    bar.stopTimer();
    bar.setSize (100, 6);
    // The result is checked because a key unknown to the widget would leave the factor as it was
    // and spoil the bipolar part.
    EXPECT_TRUE (bar._named_floats.set_value ("bipolar_fact", 2.0f));

    const auto draw = [&bar] {
        juce::Image image (juce::Image::ARGB, 100, 6, true);
        juce::Graphics g (image);
        bar.paint (g);
        return image;
    };

    // Before the first poll the bar is empty.
    EXPECT_EQ (draw().getPixelAt (1, 3).getAlpha(), 0);

    bar.timerCallback();
    // One poll reads the source once. The count must still be 1 after the next paint, which shows
    // that painting did not ask the source.
    EXPECT_EQ (source->reads, 1);
    source->aggregate = 0.0f; // a change the bar has not polled yet
    const auto image = draw();
    EXPECT_EQ (source->reads, 1);
    // The polled 0.5 fills pixels 0 to 49. The source already says 0, so a paint that read it
    // again would leave pixel 49 empty.
    EXPECT_EQ (image.getPixelAt (49, 3), juce::Colour (0xffff0000));
    EXPECT_EQ (image.getPixelAt (50, 3).getAlpha(), 0);
    EXPECT_EQ (bar._painted_value.load(), 0.5f);

    // Bipolar at the next poll: from the centre, scaled by the factor.
    source->aggregate = 0.25f;
    source->bipolar = true;
    bar.timerCallback();
    const auto bipolar = draw();
    // 0.25 times 2 times 50 is 25 pixels from the centre, so 50 to 74 are filled and the
    // neighbours on both sides stay clear.
    EXPECT_EQ (bipolar.getPixelAt (49, 3).getAlpha(), 0);
    EXPECT_EQ (bipolar.getPixelAt (50, 3), juce::Colour (0xffff0000));
    EXPECT_EQ (bipolar.getPixelAt (74, 3), juce::Colour (0xffff0000));
    EXPECT_EQ (bipolar.getPixelAt (75, 3).getAlpha(), 0);
}

/** The bar in a real window, its timer replaced by the test's ticks. */
class ValueBarWindow : public ::testing::Test
{
protected:
    bool show()
    {
        if (! test::has_display())
            return false;
        // Stopped before the bar is shown, so that no tick of its own adds paints to those being
        // counted.
        bar.stopTimer();
        window = std::make_unique<test::DesktopWindow>();
        window->add (bar, { 20, 20, 100, 6 });
        return true;
    }

    int paints_after_tick (bool expect_change)
    {
        return test::paints_after_tick (bar, bar.paints, [this] { bar.timerCallback(); }, expect_change);
    }

    // The order matters: the bar is built from the source, so the source comes first. The window
    // comes last and is therefore destroyed before the bar it shows.
    std::shared_ptr<CountingSource> source = std::make_shared<CountingSource>();
    CountingBar bar { nullptr, source };
    std::unique_ptr<test::DesktopWindow> window;
};

TEST_F (ValueBarWindow, RepaintsOnlyWhenTheValueMovedEvenForValuesThatAreNoNumbers)
{
    if (! show())
        GTEST_SKIP() << "no display";

    struct Case
    {
        const char* name;
        float value;
    };
    // NaN is unequal even to itself, so comparing raw values would find a change at every tick.
    // The case sits between 0.4 and infinity, so its first tick still changes the bar.
    const Case cases[] = { { "a value", 0.4f }, { "no number", nan }, { "infinite", inf }, { "another value", -0.3f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        source->aggregate = c.value;
        // The first tick after a change has to paint; the next two find the same value and must
        // not.
        EXPECT_GE (paints_after_tick (true), 1);
        EXPECT_EQ (paints_after_tick (false), 0);
        EXPECT_EQ (paints_after_tick (false), 0);
    }

    // No number reads as 0: after 0 it is no change at all.
    source->aggregate = 0.0f;
    EXPECT_GE (paints_after_tick (true), 1);
    source->aggregate = nan;
    EXPECT_EQ (paints_after_tick (false), 0);
}

TEST (ValueBarsWithVoices, TicksNeverWaitForTheStateLockAndTheAudioThreadAllocatesNothing)
{
    test::Instance instance;
    test::PlayingVoices voices (*instance.processor);
    // Waits until the voices sound, as the sources would otherwise have nothing to show.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return voices.all_playing(); }));

    std::vector<std::unique_ptr<ModSrcValueWidget>> bars;
    for (const auto& source : *instance.model()._mod_src_provider->get_newest_list())
    {
        // One bar for each source of the instance, each polled by hand from this thread.
        bars.push_back (std::make_unique<ModSrcValueWidget> (nullptr, source));
        bars.back()->stopTimer();
    }
    ASSERT_GE (bars.size(), 4u);

    // Another thread holds the state lock until the ticks are done, or for ten seconds: ticks
    // that waited for it would end only after it let go.
    std::atomic<bool> locked { false }, ticks_done { false }, held_to_the_end { false };
    std::thread holder ([&] {
        const ScopedStateLock lock (instance.model()._state_lock);
        locked = true;
        // Holds the lock in steps of a millisecond. The limit keeps a tick that blocks on the lock
        // from hanging the test for good: it gets the lock after about ten seconds, and the flag
        // below then stays false.
        for (int waited = 0; ! ticks_done && waited < 10000; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        held_to_the_end = ticks_done.load();
    });
    // Ticks made before the lock is taken would prove nothing, so the loop waits for the holder.
    while (! locked)
        std::this_thread::yield();

    // Ticks until the audio thread has played a few blocks meanwhile.
    const int blocks_before = voices.blocks;
    // Runs at least 20 ticks and goes on until the audio thread has played four more blocks, but
    // for no more than 5000 ticks, so a stalled audio thread makes the check below fail and not
    // hang.
    for (int tick = 0; tick < 5000 && (tick < 20 || voices.blocks < blocks_before + 4); ++tick)
    {
        for (auto& bar : bars)
            bar->timerCallback();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    // Set before the join, or the holder would sit out its full time and report a failure. The
    // voices are stopped before their counters are compared.
    ticks_done = true;
    holder.join();
    voices.stop();

    EXPECT_TRUE (held_to_the_end);
    EXPECT_GE (voices.blocks, blocks_before + 4);
    // The voices play: some source moved its bar.
    bool some_moved = false;
    // Reads the value kept by the last poll. One source away from 0 is enough, as some may rest at
    // 0 while voices play.
    for (auto& bar : bars)
        some_moved = some_moved || bar->_agg_value.load() != 0.0f;
    EXPECT_TRUE (some_moved);
    // The counters mean something only while the allocation counter is active, so the check is
    // left out otherwise.
    if (test::AllocationCounter::is_active())
    {
        EXPECT_EQ (voices.allocations, 0);
        EXPECT_EQ (voices.frees, 0);
    }
}

} // namespace mod_src_value_widget_test
} // namespace tlvn
