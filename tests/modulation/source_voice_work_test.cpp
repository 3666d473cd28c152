// The sources' per-voice sub-block hooks run only where they have work (ModSrcProvider's walk of
// the sources that say so) and a whole instance sounds and moves exactly as when every voice
// calls every source: every source modulates a parameter, and the switches and chains that
// decide whether a source has work change at chunks of their own while notes sound.

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/mapper_blocks.h"
#include "core/the_vst.h"
#include "modulation/mod_src_adsr.h"
#include "modulation/mod_src_cfo.h"
#include "modulation/mod_src_provider.h"
#include "modulation/mod_strip_state.h"
#include "modulation/modulation_registry.h"
#include "state/ids.h"
#include "support/instance_fixture.h"
#include "support/render_comparison.h"
#include "the_plugin/factory_patch.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_synth.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

namespace tlvn
{
namespace source_voice_work_test
{

using SourceVoiceWorkTest = test::FreshInstanceFolders;

/** An edit of the instance before the chunk that holds the sample. */
struct Edit
{
    int at;
    std::function<void (TheModel&)> apply;
};

void set (TheModel& m, const char* id, float ranged) { test::set_ranged (m, id, ranged); }

/** Appends the first pooled block of the kind to the strip, switched on, its dials half way. */
template <typename Block>
void append (TheModel& m, BlockStripState& strip, BlockChain& chain)
{
    for (const auto& b : chain._pool)
        if (auto* block = dynamic_cast<Block*> (b.get()))
        {
            if constexpr (std::is_same_v<Block, ModSysJitBlock>)
                block->_random.setSeed (77); // both renders draw the same numbers
            m._undo_manager->start_new_transaction ("Add block");
            ASSERT_TRUE (strip.user_action_append_block (*b).isValid());
            m._undo_manager->stop_transaction();
            if (b->_on_param != nullptr)
                b->_on_param->value->set_value_01_wo_um (1.0f);
            // Half way on every dial: the follower's times and the jitter's rate are 0 by
            // default, which would leave their sub-block hooks nothing to do.
            for (const auto& param : b->_params)
                if (param != nullptr)
                    param->value->set_value_01_wo_um (0.5f);
            return;
        }
    FAIL() << "no such block in the chain";
}

/** What the hooks move, beside the sound: every LFO slot's phase and every envelope's published
    values, after each chunk. */
void add_source_state (TheModel& m, std::vector<float>& into)
{
    const auto list = m._mod_src_provider->get_newest_list();
    for (const auto& source : *list)
    {
        if (auto* lfo = dynamic_cast<ModSrcCFO*> (source.get()); lfo != nullptr && lfo->_phasor != nullptr)
            for (const auto& slot : lfo->_phasor->slots)
                into.push_back (float (slot.phase.load()));
        if (auto* envelope = dynamic_cast<EnvelopeSrcBase*> (source.get()))
            for (const auto& value : envelope->_values)
                into.push_back (value.load());
    }
}

struct Render
{
    std::vector<float> sound, state;
};

/** The default patch with every source modulating a voice parameter, notes starting and ending,
    a bend, pressure and controllers, and the edits; 48 kHz in blocks of `block` samples. */
Render render (bool skip_idle_sources, int block, const std::vector<Edit>& edits)
{
    constexpr int total = 20000;
    test::Instance instance;
    auto& m = instance.model();
    m._mod_src_provider->_AT_skip_idle_sources = skip_idle_sources;
    for (int n = 1; n <= 3; ++n)
        set (m, ("cfo" + juce::String (n) + "_on").toRawUTF8(), 1.0f);
    const char* destinations[] { "fil_AnalogFil_1_Cutoff", "osc1_WaveGenBlock_1_Detune", "fil_AnalogFil_1_Reso",
                                 "z01_ADSR_02_A", "osc1_WaveGenBlock_1_Spread" };
    int i = 0;
    for (const auto& child : m._mod_strip_state->_tree)
        if (child.hasProperty (ID::OBJECT_ID))
        {
            m._modulation_registry->user_action_create_modulation (child[ID::OBJECT_ID].toString(), destinations[i % 5],
                                                                   0.3f + 0.05f * float (i % 4), true);
            ++i;
        }
    EXPECT_GE (i, 10) << "every source of the strip modulates";

    std::vector<std::pair<int, juce::MidiMessage>> events;
    for (int k = 0; k < 6; ++k)
        events.push_back ({ 700 + 131 * k, juce::MidiMessage::noteOn (1 + k % 3, 45 + 4 * k, 0.4f + 0.1f * float (k)) });
    events.push_back ({ 4100, juce::MidiMessage::pitchWheel (1, 12000) });
    events.push_back ({ 5300, juce::MidiMessage::channelPressureChange (2, 90) });
    events.push_back ({ 6100, juce::MidiMessage::controllerEvent (1, 1, 100) });
    for (int k = 0; k < 3; ++k)
        events.push_back ({ 13000 + 53 * k, juce::MidiMessage::noteOff (1 + k % 3, 45 + 4 * k) });
    events.push_back ({ 15000, juce::MidiMessage::noteOn (2, 70, 0.9f) });

    m._synth->_samples[0].set_next (std::make_shared<Wt4Sample> (test::synthetic_set (false)));
    instance.processor->setRateAndBufferSizeDetails (48000.0, block);
    instance.processor->prepareToPlay (48000.0, block);

    Render out;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += block)
    {
        const int n = std::min (block, total - start);
        for (const auto& edit : edits)
            if (edit.at >= start && edit.at < start + n)
                edit.apply (m);
        midi.clear();
        for (const auto& [at, message] : events)
            if (at >= start && at < start + n)
                midi.addEvent (message, at - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
        view.clear();
        instance.processor->processBlock (view, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.sound.insert (out.sound.end(), view.getReadPointer (ch), view.getReadPointer (ch) + n);
        add_source_state (m, out.state);
    }
    instance.processor->releaseResources();
    return out;
}

TEST_F (SourceVoiceWorkTest, SkippingSourcesWithoutVoiceWorkChangesNothing)
{
    ASSERT_TRUE (FactoryPatch::write_default_patch (TheVST::get_plugin_factory_dir()));
    const struct
    {
        const char* name;
        std::vector<Edit> edits;
    } cases[] = {
        { "shared LFOs and empty chains throughout", {} },
        { "an LFO goes per voice, a second follows, the first goes back",
          { { 2500, [] (TheModel& m) { set (m, "cfo1_POLY", 1.0f); } },
            { 7000, [] (TheModel& m) { set (m, "cfo3_POLY", 1.0f); } },
            { 9100, [] (TheModel& m) { set (m, "cfo1_POLY", 0.0f); } } } },
        { "an LFO's bipolar switch flips while its voices sound",
          { { 3001, [] (TheModel& m) { set (m, "cfo2_BIPOLAR", 0.0f); } },
            { 8003, [] (TheModel& m) { set (m, "cfo2_BIPOLAR", 1.0f); } } } },
        { "a follower in an LFO's chain and a jitter in an expression's chain arrive while notes sound",
          { { 3300, [] (TheModel& m) { append<ModSysSoftBlock> (m, *m._cfo_strips[1], *m._cfo_chains[1]); } },
            { 5000, [] (TheModel& m) { append<ModSysJitBlock> (m, *m._exp_strips[0], *m._exp_chains[0]); } },
            { 6000, [] (TheModel& m) { set (m, "cfo2_POLY", 1.0f); } } } },
        { "mono mode for a while",
          { { 2000, [] (TheModel& m) { set (m, "cfo1_POLY", 1.0f); } },
            { 4000, [] (TheModel& m) { set (m, "mono_mode", 1.0f); } },
            { 11000, [] (TheModel& m) { set (m, "mono_mode", 0.0f); } } } },
    };

    for (const auto& c : cases)
        for (const int block : { 32, 7, 512 })
        {
            SCOPED_TRACE (juce::String (c.name) + ", blocks of " + juce::String (block));
            const auto all = render (false, block, c.edits);
            const auto skipping = render (true, block, c.edits);
            test::expect_same_bits (skipping.sound, all.sound, "skipping idle sources", "calling every source");
            ASSERT_EQ (skipping.state.size(), all.state.size());
            EXPECT_EQ (std::memcmp (skipping.state.data(), all.state.data(), all.state.size() * sizeof (float)), 0)
                << "the sources' phases and values after some chunk";
        }
}

} // namespace source_voice_work_test
} // namespace tlvn
