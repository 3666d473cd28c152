#include "support/allocation_counter.h"
#include "support/colour_table.h"
#include "support/fake_synth.h"
#include "support/instance_fixture.h"
#include "support/repaint_count.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "the_plugin/the_synth.h"
#include "widgets/meters/voice_activity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tlvn
{
namespace voice_activity_test
{

const juce::Colour active (0xff00ff00);
const juce::Colour inactive (0xff404040);
const juce::Colour semiactive (0xffffff00);
const juce::Colour disabled (0xff0000ff);

void add_grid_colours()
{
    test::add_colours ("active_voice_clr = FF00FF00\n"
                       "inactive_voice_clr = FF404040\n"
                       "semiactive_voice_clr = FFFFFF00\n"
                       "disabled_voice_clr = FF0000FF\n");
}

/** A grid over a fake synthesizer whose voices the test starts and releases. */
struct Grid
{
    explicit Grid (int num_voices = 24, float rows = 2.0f, float columns = 12.0f, float spacing = 0.5f)
        : synth (std::make_shared<test::FakeSynth> (num_voices))
    {
        add_grid_colours();
        grid = std::make_unique<VoiceActivity> (nullptr, synth);
        grid->_rows = rows;
        grid->_columns = columns;
        grid->_spacing = spacing;
        grid->timerCallback();
    }

    juce::Image paint (int w, int h)
    {
        grid->setSize (w, h);
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        grid->paint (g);
        return image;
    }

    /** The colour at the centre of lamp i. */
    juce::Colour centre_of (const juce::Image& image, int i) const
    {
        const auto square = VoiceActivity::lamp_square (i, grid->_rows, grid->_columns, grid->_spacing,
                                                        image.getWidth(), image.getHeight());
        return image.getPixelAt ((int)square.getCentreX(), (int)square.getCentreY());
    }

    std::shared_ptr<test::FakeSynth> synth;
    std::unique_ptr<VoiceActivity> grid;
};

TEST (VoiceActivity, LampsAreCentredAndSizedByTheTighterDirection)
{
    struct Case
    {
        const char* what;
        float rows, columns, spacing;
        int w, h;
        int index;
        juce::Rectangle<float> square;
    };
    const Case cases[] = {
        // The script's 1 x 8 row, space 0.4: 10.8 lamp widths across 216 px.
        { "script row, first", 1, 8, 0.4f, 216, 30, 0, { 0, 5, 20, 20 } },
        { "script row, last", 1, 8, 0.4f, 216, 30, 7, { 196, 5, 20, 20 } },
        // Much wider than high: the height limits, and the row is centred across.
        { "wide", 1, 8, 0.4f, 1000, 20, 0, { 392, 0, 20, 20 } },
        { "wide, last", 1, 8, 0.4f, 1000, 20, 7, { 588, 0, 20, 20 } },
        // The default 2 x 12: 17.5 widths by 2.5 heights, centred down; lamp 12 starts the second row.
        { "two rows", 2, 12, 0.5f, 175, 100, 12, { 0, 52.5f, 10, 10 } },
        { "two rows, first", 2, 12, 0.5f, 175, 100, 0, { 0, 37.5f, 10, 10 } },
        { "two rows, last", 2, 12, 0.5f, 175, 100, 23, { 165, 52.5f, 10, 10 } },
        // Nothing to draw without rows or columns.
        { "no rows", 0, 12, 0.5f, 175, 100, 0, {} },
        { "no columns", 2, 0, 0.5f, 175, 100, 0, {} },
        { "not a number", std::nanf (""), 12, 0.5f, 175, 100, 0, {} },
        { "no room", 2, 12, 0.5f, 0, 0, 0, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto square = VoiceActivity::lamp_square (c.index, c.rows, c.columns, c.spacing, c.w, c.h);
        EXPECT_NEAR (square.getX(), c.square.getX(), 1e-3);
        EXPECT_NEAR (square.getY(), c.square.getY(), 1e-3);
        EXPECT_NEAR (square.getWidth(), c.square.getWidth(), 1e-3);
        EXPECT_NEAR (square.getHeight(), c.square.getHeight(), 1e-3);
    }
}

TEST (VoiceActivity, ShowsEachVoiceStateInItsLampAndDisablesIdleLampsFromTheNinth)
{
    // The layout script's row: 1 x 8 over 24 voices shows the first 8, all idle.
    {
        Grid row (24, 1, 8, 0.4f);
        EXPECT_EQ (row.grid->get_shown_state(), std::vector<int> (8, 0));
        const auto image = row.paint (216, 30);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (row.centre_of (image, i), inactive) << i;
    }

    // The default 2 x 12: lamps 9 to 24 of idle voices are disabled; a playing voice is filled,
    // a released one an outline in the semi-active colour with nothing inside.
    Grid grid;
    grid.synth->start (3);
    grid.synth->start (10);
    grid.synth->start (5);
    grid.synth->release (5);
    grid.grid->timerCallback();

    std::vector<int> expected (24, 0);
    expected[3] = 1;
    expected[10] = 1;
    expected[5] = 2;
    EXPECT_EQ (grid.grid->get_shown_state(), expected);
    EXPECT_EQ (grid.grid->get_crt_state(), expected);

    const auto image = grid.paint (350, 200); // lamps of 20 px
    for (int i = 0; i < 24; ++i)
    {
        SCOPED_TRACE (i);
        const auto colour = grid.centre_of (image, i);
        if (i == 3 || i == 10)
            EXPECT_EQ (colour, active);
        else if (i == 5)
            EXPECT_EQ (colour.getAlpha(), 0);
        else
            EXPECT_EQ (colour, i < 8 ? inactive : disabled);
    }
    const auto ring = VoiceActivity::lamp_square (5, 2, 12, 0.5f, 350, 200);
    EXPECT_EQ (image.getPixelAt ((int)ring.getCentreX(), (int)ring.getY()).withAlpha ((juce::uint8)255), semiactive);
}

TEST (VoiceActivity, DrawingStopsAfterTheLastVoice)
{
    struct Case
    {
        const char* what;
        float rows, columns;
        int num_states, lamps;
    };
    const Case cases[] = {
        { "more lamps than voices", 2, 12, 8, 8 },
        { "more voices than lamps", 1, 8, 8, 8 },
        { "no voices: the whole grid", 2, 12, 0, 24 },
        { "fractional keys truncate", 1.9f, 3.5f, 0, 3 },
        { "absurd keys are bounded", 1e9f, 1e9f, 0, VoiceActivity::max_lamps },
        { "negative keys draw nothing", -2, 12, 0, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VoiceActivity::num_lamps_drawn (c.rows, c.columns, c.num_states), c.lamps) << c.what;

    // Painted: a 2 x 12 grid over 8 voices leaves lamps 9 to 24 out.
    Grid grid (8);
    EXPECT_EQ (grid.grid->get_shown_state().size(), 8u);
    const auto image = grid.paint (350, 200);
    EXPECT_EQ (grid.centre_of (image, 7), inactive);
    for (int i = 8; i < 24; ++i)
        EXPECT_EQ (grid.centre_of (image, i).getAlpha(), 0) << i;

    // Keys that make no grid read no voice at all.
    grid.grid->_rows = std::nanf ("");
    EXPECT_TRUE (grid.grid->get_crt_state().empty());
}

TEST (VoiceActivity, TheTimerAllocatesNothingAfterItsFirstRun)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocations are not counted in this build";

    Grid grid;
    const test::AllocationCounter counter;
    for (int i = 0; i < 24; ++i)
    {
        grid.synth->start (i);
        grid.grid->timerCallback();
        grid.synth->release (i);
        grid.grid->timerCallback();
    }
    // Fewer lamps than voices and back: the lists shrink and grow inside what they hold.
    grid.grid->_columns = 3;
    grid.grid->timerCallback();
    grid.grid->_columns = 12;
    grid.grid->timerCallback();
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (grid.grid->get_shown_state(), std::vector<int> (24, 2));
}

TEST (VoiceActivity, RepaintsInItsWindowOnlyWhenTheStatesChanged)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display";

    Grid grid;
    juce::Component window;
    window.setBounds (100, 100, 240, 40);
    grid.grid->setBounds (0, 0, 240, 40);
    window.addAndMakeVisible (*grid.grid);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (test::run_message_loop_until ([&] { return grid.grid->_paints.load() > 0; }));

    const auto paints_after_tick = [&] (bool change)
    {
        return test::paints_after_tick (
            *grid.grid, grid.grid->_paints,
            [&]
            {
                if (change)
                    grid.synth->start (grid.synth->get_num_active_voices());
                grid.grid->timerCallback();
            },
            change);
    };

    EXPECT_EQ (paints_after_tick (true), 1);
    EXPECT_EQ (paints_after_tick (false), 0);
    EXPECT_EQ (paints_after_tick (true), 1);
    EXPECT_EQ (paints_after_tick (false), 0);
    window.removeFromDesktop();
}

/** A whole instance playing notes on a thread of its own, as a host's audio thread does. */
struct PlayingInstance
{
    PlayingInstance()
    {
        instance.processor->setRateAndBufferSizeDetails (rate, block);
        instance.processor->prepareToPlay (rate, block);
    }

    ~PlayingInstance() { instance.processor->releaseResources(); }

    /** Renders `blocks` host blocks with the messages in the first one, off the message thread. */
    void play (const std::vector<juce::MidiMessage>& messages, int blocks = 4)
    {
        const bool done = test::run_off_message_thread (
            [&]
            {
                juce::AudioBuffer<float> buffer (2, block);
                juce::MidiBuffer midi;
                for (const auto& m : messages)
                    midi.addEvent (m, 0);
                for (int i = 0; i < blocks; ++i)
                {
                    buffer.clear();
                    instance.processor->processBlock (buffer, midi);
                    midi.clear();
                }
            },
            30000);
        ASSERT_TRUE (done);
    }

    int count (const std::vector<int>& states, int state) const
    {
        return (int)std::count (states.begin(), states.end(), state);
    }

    static constexpr double rate = 48000.0;
    static constexpr int block = 256;
    test::Instance instance;
};

TEST (VoiceActivity, LampsFollowNotesPlayedOnARealInstance)
{
    add_grid_colours();
    PlayingInstance playing;
    VoiceActivity grid (nullptr, playing.instance.model()._synth);
    ASSERT_EQ (grid.get_shown_state(), std::vector<int> (24, 0));

    playing.play ({ juce::MidiMessage::noteOn (1, 60, 0.8f), juce::MidiMessage::noteOn (1, 64, 0.8f),
                    juce::MidiMessage::noteOn (1, 67, 0.8f) });
    grid.timerCallback();
    EXPECT_EQ (playing.count (grid.get_shown_state(), 1), 3);
    EXPECT_EQ (playing.count (grid.get_shown_state(), 0), 21);

    // Released notes tail out first: the lamps turn to outlines, then go dark.
    playing.play (
        { juce::MidiMessage::noteOff (1, 60), juce::MidiMessage::noteOff (1, 64), juce::MidiMessage::noteOff (1, 67) },
        1);
    grid.timerCallback();
    EXPECT_EQ (playing.count (grid.get_shown_state(), 1), 0);
    EXPECT_EQ (playing.count (grid.get_shown_state(), 0) + playing.count (grid.get_shown_state(), 2), 24);

    // Twelve notes at once: never more than eight keep playing (surplus voices are let go).
    std::vector<juce::MidiMessage> chord;
    for (int n = 0; n < 12; ++n)
        chord.push_back (juce::MidiMessage::noteOn (1, 48 + n, 0.8f));
    playing.play (chord, 40);
    grid.timerCallback();
    const int sounding = playing.count (grid.get_shown_state(), 1);
    EXPECT_GT (sounding, 0);
    EXPECT_LE (sounding, 8);

    // All notes off: after the tails nothing is lit any more.
    std::vector<juce::MidiMessage> offs;
    for (int n = 0; n < 12; ++n)
        offs.push_back (juce::MidiMessage::noteOff (1, 48 + n));
    playing.play (offs, 1);
    for (int tries = 0; tries < 40 && playing.count (grid.get_crt_state(), 0) < 24; ++tries)
        playing.play ({}, 48); // a quarter second
    grid.timerCallback();
    EXPECT_EQ (grid.get_shown_state(), std::vector<int> (24, 0));
}

} // namespace voice_activity_test
} // namespace tlvn
