// The engine renders on a grid of 32-sample chunks counted from its preparation, whatever the
// host's block size: one patch with notes, host automation, modulation and the effect chain, its
// events and parameter changes on grid points, renders the same samples in blocks of 1, 7, 32,
// 100 and 512 samples; an event that reaches a host block after the grid point of its chunk plays
// from the next grid point, exactly as if it had been sent there.

#include "core/the_vst.h"
#include "modulation/modulation_registry.h"
#include "modulation/mod_strip_state.h"
#include "state/ids.h"
#include "support/instance_fixture.h"
#include "support/render_comparison.h"
#include "the_plugin/factory_patch.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "the_plugin/the_synth.h"

#include <gtest/gtest.h>

#include <vector>

namespace tlvn
{
namespace host_block_size_test
{

using HostBlockSizeTest = test::FreshInstanceFolders;

constexpr double rate = 48000.0;
constexpr int grid = 32;
constexpr int total = 24 * 1024; // samples of each render

/** An event at a sample of the render. */
struct Event
{
    int at;
    juce::MidiMessage message;
};

/** A host parameter set to a value in its range before the block that holds the sample. */
struct Change
{
    int at;
    const char* id;
    float ranged;
};

/** Every modulation source of the strip modulates a parameter of the voices or of the effect
    chain, the LFOs running per voice. */
void modulate_everything (TheModel& m)
{
    test::set_ranged (m, "fx1_on", 1.0f);
    test::set_ranged (m, "fx1_mix", 0.4f);
    for (int n = 1; n <= 3; ++n)
        test::set_ranged (m, ("cfo" + juce::String (n) + "_on").toRawUTF8(), 1.0f);
    const char* destinations[] { "fil_AnalogFil_1_Cutoff", "fil_AnalogFil_1_Reso", "osc1_WaveGenBlock_1_Detune",
                                 "fil_chain_mix" };
    int i = 0;
    for (const auto& child : m._mod_strip_state->_tree)
        if (child.hasProperty (ID::OBJECT_ID))
        {
            m._modulation_registry->user_action_create_modulation (child[ID::OBJECT_ID].toString(),
                                                                   destinations[i % 4], 0.3f + 0.05f * float (i % 5), true);
            ++i;
        }
    EXPECT_GT (m._modulation_registry->get_num_modulations(), 3);
}

/** Left then right of the whole render, played in host blocks of `block` samples. */
std::vector<float> render (int block, const std::vector<Event>& events, const std::vector<Change>& changes)
{
    test::Instance instance;
    auto& model = instance.model();
    modulate_everything (model);
    model._synth->_samples[0].set_next (std::make_shared<Wt4Sample> (test::synthetic_set (false)));
    instance.processor->setRateAndBufferSizeDetails (rate, block);
    instance.processor->prepareToPlay (rate, block);

    std::vector<float> left, right;
    left.reserve (total);
    right.reserve (total);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += block)
    {
        const int n = std::min (block, total - start);
        for (const auto& change : changes)
            if (change.at >= start && change.at < start + n)
                test::set_ranged (model, change.id, change.ranged);
        midi.clear();
        for (const auto& event : events)
            if (event.at >= start && event.at < start + n)
                midi.addEvent (event.message, event.at - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
        view.clear();
        instance.processor->processBlock (view, midi);
        left.insert (left.end(), view.getReadPointer (0), view.getReadPointer (0) + n);
        right.insert (right.end(), view.getReadPointer (1), view.getReadPointer (1) + n);
    }
    instance.processor->releaseResources();
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

/** After the chunks of all-notes-off that end the load of the patch: a chord, a melody over
    member channels, a controller, pitch bend and pressure, releases; each at `at (sample)`. */
template <typename At>
std::vector<Event> performance (const At& at)
{
    std::vector<Event> events;
    const auto add = [&] (int sample, juce::MidiMessage m) { events.push_back ({ at (sample), m }); };
    add (800, juce::MidiMessage::noteOn (2, 48, 0.9f));
    add (805, juce::MidiMessage::noteOn (3, 55, 0.5f));
    add (1901, juce::MidiMessage::noteOn (4, 60, 0.7f));
    add (3000, juce::MidiMessage::controllerEvent (1, 1, 90));
    add (4444, juce::MidiMessage::pitchWheel (3, 12000));
    add (5000, juce::MidiMessage::channelPressureChange (2, 70));
    add (6017, juce::MidiMessage::noteOn (5, 67, 0.6f));
    add (9000, juce::MidiMessage::noteOff (2, 48));
    add (9010, juce::MidiMessage::noteOff (4, 60));
    add (12345, juce::MidiMessage::noteOn (6, 43, 1.0f));
    add (16000, juce::MidiMessage::noteOff (3, 55));
    add (16031, juce::MidiMessage::noteOff (5, 67));
    add (20000, juce::MidiMessage::noteOff (6, 43));
    return events;
}

/** Automation at grid points that every host here sets before the block in which that point's
    chunk renders and after the block that rendered the chunk before: those of blocks of 1, 7, 32
    and 512 (multiples of 512) and of 100 (within 32 samples after one of its block starts). */
const std::vector<Change> automation {
    { 0, "fil_AnalogFil_1_Track", 1.0f },
    { 4608, "fil_AnalogFil_1_Type", 1.0f },
    { 8704, "fil_AnalogFil_1_Cutoff", 2500.0f },
    { 12800, "osc1_WaveGenBlock_1_WaveForm", 1.0f },
    { 17408, "fx1_mix", 0.8f },
    { 21504, "fil_AnalogFil_1_Type", 0.0f },
};

int next_grid_point (int sample) { return (sample + grid - 1) / grid * grid; }

TEST_F (HostBlockSizeTest, APatchRendersTheSameSamplesInBlocksOfAnySize)
{
    ASSERT_TRUE (FactoryPatch::write_default_patch (TheVST::get_plugin_factory_dir()));
    for (const auto& change : automation)
        ASSERT_TRUE (change.at % 512 == 0 && change.at % 100 < grid) << change.at;

    // Events on grid points reach every host in time.
    const auto on_grid = performance (next_grid_point);
    const auto reference = render (grid, on_grid, automation);
    for (const int block : { 1, 7, 100, 512 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (block));
        test::expect_same_bits (render (block, on_grid, automation), reference, "in these blocks", "in blocks of 32");
    }
}

TEST_F (HostBlockSizeTest, AnEventThatArrivesAfterItsGridPointPlaysFromTheNextOne)
{
    ASSERT_TRUE (FactoryPatch::write_default_patch (TheVST::get_plugin_factory_dir()));
    const auto as_sent = performance ([] (int sample) { return sample; });

    // Blocks that are multiples of the chunk hand every chunk its events in time, inside it.
    const auto in_32 = render (grid, as_sent, automation);
    test::expect_same_bits (render (512, as_sent, automation), in_32, "in blocks of 512", "in blocks of 32");

    // In shorter blocks an event inside a chunk comes after the chunk was rendered, unless it
    // lies in the block that holds the chunk's grid point.
    for (const int block : { 1, 7 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (block));
        const auto moved = performance ([block] (int sample) {
            const int grid_point = sample / grid * grid;
            return grid_point >= sample / block * block ? sample : next_grid_point (sample);
        });
        const auto expected = render (grid, moved, automation);
        test::expect_same_bits (render (block, as_sent, automation), expected, "as sent", "moved where they play");
    }

    // And these events, inside chunks, do play inside them in blocks of 32: moving them changes
    // the sound.
    const auto moved = performance (next_grid_point);
    EXPECT_NE (render (grid, moved, automation), in_32);
}

} // namespace host_block_size_test
} // namespace tlvn
