// Patches shaped through the strips' own user actions, saved as a host state and as a preset
// file and loaded into a fresh instance, play the same samples to the last bit. The table's
// patches hold every block type the oscillator, filter and effect chains offer, each with its
// parameters away from their defaults and its properties set, the four MIDI blocks edited, and
// every modulation source edited and modulating. Each patch is shaped once before the host
// prepares the instance and once while it runs.
//
// Two things are made equal on both sides by the test, as they are no part of a patch: the grain
// effect and the random mapper blocks draw from generators seeded at random per instance (the
// test seeds them), and the shimmer's convolution receives its impulse response from a loader
// thread at a moment of its own once inserted into a running chain (the test hands it over at
// once, as a host's preparation does). Effects that start fresh when inserted are compared after
// the same time since insertion: the loaded side is loaded at the very block the original was
// shaped at.

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/fx_grains_block.h"
#include "blocks/fx_shimmer_block.h"
#include "blocks/mapper_blocks.h"
#include "blocks/reso_block.h"
#include "blocks/voice_block.h"
#include "core/tree_edit.h"
#include "dsp/shimmer.h"
#include "modulation/linear_curve_data.h"
#include "modulation/mod_strip_state.h"
#include "modulation/modulation_registry.h"
#include "modulation/mseg.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "resynth/playback_fixtures.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "state/tlvn_undo_manager.h"
#include "support/instance_fixture.h"
#include "support/render_comparison.h"
#include "support/test_environment.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_synth.h"
#include "the_plugin/the_voice.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace tlvn
{
namespace patch_round_trip_test
{

constexpr double rate = 48000.0;
constexpr int block = 32;
/** Blocks the running instance plays before it is shaped: the default patch's load has ended. */
constexpr int blocks_before_shaping = 100;
/** The compared render: silence while a load's mute and all-notes-off pass, then the notes. */
constexpr int blocks_before_notes = 160;
constexpr int render_blocks = int (1.6 * rate) / block;
constexpr std::uint32_t random_seed = 1234;

/** One patch: the block types (type ids) of the three chains, in strip order, and the MIDI
    blocks that are switched on. */
struct Patch
{
    const char* name;
    std::vector<const char*> osc, fil, fx;
    std::vector<const char*> midi_on;
};

// Three blocks a strip, the most a strip keeps; together the rows hold every type of each chain.
const std::vector<Patch> patches {
    { "fm_comb_sweet",
      { "TransposeBlock", "CarrierMod", "CombFil" },
      { "AnalogFil", "CombFil", "GainBlock" },
      { "ShimmerFx", "CloudsFx", "ReverbFx" },
      { "MidiChords_1" } },
    { "orbit_reso_e60",
      { "OrbMod", "ResoBlock", "E60Chorus" },
      { "ResoBlock", "OrbMod", "AmpMod" },
      { "GrainFx", "DelayFx", "Loophole" },
      { "MidiArp_1" } },
    { "am_asym_gain",
      { "AmpMod", "AsymDrive", "GainBlock" },
      { "RingMod", "AsymDrive", "CrushBlock" },
      { "PhaserFx", "ChorusFx", "Diffuser" },
      { "MidiScale_1", "MidiTransposer_1" } },
    { "rm_crush_eq",
      { "RingMod", "CrushBlock", "EQBlock" },
      { "Saturate", "Diffuser", "E60Chorus" },
      { "E60Chorus", "GainBlock", "MbcBlock" },
      { "MidiChords_1", "MidiScale_1" } },
    { "saturate_wave_smart",
      { "Saturate", "WaveGenBlock", "MagicEq" },
      { "MultiFil", "EQBlock", "MagicEq" },
      { "EQBlock", "MagicEq", "ShimmerFx" },
      {} },
    { "sweet_mbc",
      { "Diffuser", "MbcBlock", "WaveGenBlock" },
      { "MbcBlock", "AnalogFil", "RingMod" },
      { "CloudsFx", "GrainFx", "ReverbFx" },
      { "MidiArp_1", "MidiTransposer_1" } },
};

enum class When
{
    before_prepare,
    running
};

enum class Via
{
    host_state,
    preset_file
};

// ---- The instance's chains ---------------------------------------------------------------------

BlockChain& osc_chain (TheModel& m)
{
    return *m._synth->_the_voices.front()->_osc._chain;
}
BlockChain& fil_chain (TheModel& m)
{
    return *m._synth->_the_voices.front()->_fil_chain;
}

/** The first pooled block of the type in the chain. */
std::shared_ptr<VoiceBlock> first_of_type (const BlockChain& chain, const juce::String& tid)
{
    for (const auto& b : chain._pool)
        if (b->_tid == tid)
            return b;
    return nullptr;
}

/** Every type id the chain's pool holds. */
std::set<juce::String> types_of (const BlockChain& chain)
{
    std::set<juce::String> types;
    for (const auto& b : chain._pool)
        types.insert (b->_tid);
    return types;
}

// ---- User actions ------------------------------------------------------------------------------

/** A parameter set by a dial as one named undo step. */
void user_sets (TheModel& m, PluginParam& param, float value_01)
{
    auto& value = *param.value;
    m._undo_manager->start_new_transaction (value._undo_name);
    value.begin_gesture();
    value.set_value_01_as_part_of_gesture (value_01);
    value.end_gesture();
    m._undo_manager->stop_transaction();
}

void user_sets (TheModel& m, const juce::String& id, float value_01)
{
    const auto param = m.get_param_registry()->get_param (id);
    ASSERT_NE (param, nullptr) << id;
    user_sets (m, *param, value_01);
}

/** A value a quarter of the range or more from the default, a little different per parameter so
    that no two land on the same value by chance. */
float away_from_default (const PluginParam& param, float distance = 0.25f)
{
    const float d = param.value->get_default_value_01();
    const auto& id = param.description.type_id;
    const float jitter = float (id.hashCode() & 0xff) / 255.0f * 0.6f * distance;
    // Cutoffs, gains and levels go up where they can, so that the patch still sounds.
    const bool up = d < 0.5f
                    || ((id.endsWith ("Cutoff") || id.endsWith ("_Gain") || id.endsWith ("_amt") || id.endsWith ("_S"))
                        && d + distance + jitter <= 1.0f);
    return up ? d + distance + jitter : d - distance - jitter;
}

/** A mono sawtooth of 220 Hz, a second long: what the resonator is trained from. */
juce::File write_training_sample (const juce::File& file)
{
    juce::WavAudioFormat wav;
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), rate, 1, 16, {}, 0));
    EXPECT_NE (writer, nullptr);
    if (writer == nullptr)
        return file;
    out.release();
    juce::AudioBuffer<float> saw (1, int (rate));
    for (int i = 0; i < saw.getNumSamples(); ++i)
        saw.setSample (0, i, 0.5f * (2.0f * std::fmod (float (i) * 220.0f / float (rate), 1.0f) - 1.0f));
    writer->writeFromAudioSampleBuffer (saw, 0, saw.getNumSamples());
    return file;
}

/** Empties the strip and appends the types in order, each with every parameter away from its
    default and switched on; the resonator trained from the sample. The blocks, in order. */
std::vector<std::shared_ptr<VoiceBlock>> shape_strip (TheModel& m, BlockStripState& strip, const BlockChain& chain,
                                                      const std::vector<const char*>& types, const juce::File& sample)
{
    m._undo_manager->start_new_transaction ("Remove all");
    strip.user_action_remove_all();
    m._undo_manager->stop_transaction();

    std::vector<std::shared_ptr<VoiceBlock>> blocks;
    for (const auto* tid : types)
    {
        auto b = first_of_type (chain, tid);
        EXPECT_NE (b, nullptr) << tid << " in " << strip._strip_type.toString();
        if (b == nullptr)
            continue;
        m._undo_manager->start_new_transaction ("Add block");
        EXPECT_TRUE (strip.user_action_append_block (*b).isValid()) << tid;
        m._undo_manager->stop_transaction();
        for (const auto& p : b->_params)
            if (p != nullptr)
                user_sets (m, *p, away_from_default (*p));
        if (b->_on_param != nullptr)
            user_sets (m, *b->_on_param, 1.0f);
        if (auto* reso = dynamic_cast<ResoBlock*> (b.get()))
            EXPECT_TRUE (reso->set_state_from_wav (sample));
        blocks.push_back (b);
    }
    return blocks;
}

/** The host id of a block's parameter to modulate: its first non-empty one. */
juce::String first_param_id (const std::vector<std::shared_ptr<VoiceBlock>>& blocks, size_t index)
{
    for (size_t k = 0; k < blocks.size(); ++k)
        for (const auto& p : blocks[(index + k) % blocks.size()]->_params)
            if (p != nullptr)
                return p->description.type_id;
    return {};
}

/** Every modulation source of the strip, by object id. */
juce::StringArray source_ids (TheModel& m)
{
    juce::StringArray ids;
    for (const auto& child : m._mod_strip_state->_tree)
        if (child.hasProperty (ID::OBJECT_ID))
            ids.add (child[ID::OBJECT_ID].toString());
    return ids;
}

/** The sources' own settings: the LFO shapes and grids, the key-tracking curve, the expression
    inputs; each as the source's page writes it, one undo step each. */
void edit_source_properties (TheModel& m)
{
    auto* um = m._undo_manager;
    int n = 0;
    for (auto source : m._mod_strip_state->_tree)
    {
        ++n;
        um->start_new_transaction ("Edit source");
        if (source.hasType (ID::CFO_TYPE_ID))
        {
            MSEGData shape (source[ID::MSEG_TYPE_ID]);
            if (shape.points.size() > 2)
                shape.points.getReference (1).y = 0.2f + 0.1f * float (n % 5);
            TreeEdit::set_property (source, ID::MSEG_TYPE_ID, shape.as_var(), um);
            TreeEdit::set_property (source, ID::SNAP_TYPE_ID, 4 + n % 3, um);
        }
        else if (source.hasType (ID::KEYTRACK_TYPE_ID))
        {
            LinearCurveData curve (source[ID::LINEAR_CURVE]);
            TreeEdit::set_property (source, ID::LINEAR_CURVE, curve.with_point_added (0.3f, 0.8f).first.create_var(),
                                    um);
        }
        else if (source.hasType (ID::EXPRESSION_TYPE_ID))
        {
            // Velocity, channel pressure and a controller, in turn.
            TreeEdit::set_property (source, ID::MIDI_SOURCE_TYPE_ID, n % 3, um);
            TreeEdit::set_property (source, ID::MIDI_CC_NUM_TYPE_ID, 1, um);
            LinearCurveData curve (source[ID::LINEAR_CURVE]);
            TreeEdit::set_property (source, ID::LINEAR_CURVE, curve.with_point_added (0.6f, 0.3f).first.create_var(),
                                    um);
        }
        um->stop_transaction();
    }
}

/** Shapes the patch in the instance through the user actions the editor's strips and pages take. */
void shape (TheModel& m, const Patch& patch, size_t patch_index, const juce::File& sample)
{
    const auto osc = shape_strip (m, *m._osc1_strip, osc_chain (m), patch.osc, sample);
    const auto fil = shape_strip (m, *m._fil_strip, fil_chain (m), patch.fil, sample);
    const auto fx = shape_strip (m, *m._fx1_strip, *m._fx1_chain, patch.fx, sample);

    // The four MIDI blocks: every setting away from its default, those of the row switched on.
    for (const auto& b : m._midi_chain->_pool)
    {
        for (const auto& p : b->_params)
            if (p != nullptr)
                user_sets (m, *p, away_from_default (*p));
        if (b->_on_param != nullptr)
        {
            bool on = false;
            for (const auto* id : patch.midi_on)
                on = on || b->_iid == id;
            user_sets (m, *b->_on_param, on ? 1.0f : 0.0f);
        }
    }

    // The chains' switches: the effects, the MIDI module and the three LFOs on, the LFOs per
    // voice, every other setting of theirs and of the envelopes away from its default.
    user_sets (m, "fx1_on", 1.0f);
    user_sets (m, "midi_on", patch.midi_on.empty() ? 0.0f : 1.0f);
    for (const auto& id : m.get_param_registry()->get_all_host_param_ids())
        if (id.startsWith ("z00_main_adsr_") || id.startsWith ("z01_ADSR_")
            || (id.startsWith ("cfo") && id.indexOfChar ('_') == 4 && ! id.endsWith ("_on") && ! id.endsWith ("_POLY")))
            user_sets (m, id, away_from_default (*m.get_param_registry()->get_param (id), 0.08f));
    for (int n = 1; n <= 3; ++n)
    {
        user_sets (m, "cfo" + juce::String (n) + "_on", 1.0f);
        user_sets (m, "cfo" + juce::String (n) + "_POLY", 1.0f);
        user_sets (m, "exp" + juce::String (n) + "_on", 1.0f);
    }

    // A mapper block in each source's chain, a different type in each patch.
    for (size_t i = 0; i < 6; ++i)
    {
        auto& chain = i < 3 ? *m._cfo_chains[int (i)] : *m._exp_chains[i - 3];
        auto& strip = i < 3 ? *m._cfo_strips[int (i)] : *m._exp_strips[i - 3];
        const auto types = types_of (chain);
        auto type = types.begin();
        std::advance (type, long ((patch_index + i) % types.size()));
        shape_strip (m, strip, chain, { type->toRawUTF8() }, sample);
    }

    edit_source_properties (m);

    // Every source modulates a parameter of the patch's blocks, each with a depth of its own.
    const std::vector<const std::vector<std::shared_ptr<VoiceBlock>>*> chains { &osc, &fil, &fx };
    const auto sources = source_ids (m);
    for (int i = 0; i < sources.size(); ++i)
    {
        const auto destination = first_param_id (*chains[size_t (i) % 3], size_t (i / 3));
        ASSERT_TRUE (destination.isNotEmpty());
        m._modulation_registry->user_action_create_modulation (sources[i], destination, 0.2f + 0.05f * float (i % 7),
                                                               true);
    }
    EXPECT_EQ (m._modulation_registry->get_num_modulations(), sources.size()) << "a source that is not live";
}

// ---- What the test makes equal on both sides ---------------------------------------------------

/** Seeds every grain effect of the effect chain and every random mapper block, and hands every
    shimmer of a running chain its impulse response now rather than at its loader's moment. */
void settle_per_instance_randomness (TheModel& m, bool prepared)
{
    for (const auto& chains : { m._cfo_chains, juce::Array<std::shared_ptr<BlockChain>> (m._exp_chains.data(), 3) })
        for (const auto& chain : chains)
            for (const auto& b : chain->_pool)
            {
                if (auto* jitter = dynamic_cast<ModSysJitBlock*> (b.get()))
                    jitter->_random.setSeed (random_seed);
                if (auto* on_note = dynamic_cast<ModSysRndTrigBlock*> (b.get()))
                    on_note->_random.setSeed (random_seed);
            }
    for (const auto& b : m._fx1_chain->_pool)
    {
        if (auto* grains = dynamic_cast<FxGrainsBlock*> (b.get()))
            if (const auto effect = grains->_effect.get())
                effect->impl->random.setSeed (random_seed);
        if (auto* shimmer = dynamic_cast<FxShimmerBlock*> (b.get()); shimmer != nullptr && prepared)
            if (const auto reverb = shimmer->get_shimmer())
            {
                reverb->conv->convolution.prepare ({ rate, (juce::uint32)block, 1 });
                reverb->conv->convolution.reset();
            }
    }
}

// ---- Playing -----------------------------------------------------------------------------------

void prepare (test::Instance& instance)
{
    instance.model()._synth->_samples[0].set_next (std::make_shared<Wt4Sample> (test::synthetic_set (false)));
    instance.processor->setRateAndBufferSizeDetails (rate, block);
    instance.processor->prepareToPlay (rate, block);
}

void play_silence (test::Instance& instance, int blocks)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        midi.clear();
        instance.processor->processBlock (buffer, midi);
    }
}

/** The compared render: a chord and a melody over several member channels, velocities, a
    controller and channel pressure, held and released; left and right of every block. */
std::vector<float> render (test::Instance& instance)
{
    std::vector<float> samples;
    samples.reserve (size_t (render_blocks) * block * 2);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < render_blocks; ++b)
    {
        midi.clear();
        const int t = b - blocks_before_notes;
        if (t == 0)
        {
            midi.addEvent (juce::MidiMessage::noteOn (2, 48, 0.9f), 3);
            midi.addEvent (juce::MidiMessage::noteOn (3, 55, 0.5f), 7);
        }
        if (t == 200)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 90), 0);
        if (t == 300)
            midi.addEvent (juce::MidiMessage::channelPressureChange (2, 70), 5);
        if (t == 400)
            midi.addEvent (juce::MidiMessage::noteOn (4, 62, 0.7f), 11);
        if (t == 900)
        {
            midi.addEvent (juce::MidiMessage::noteOff (2, 48), 1);
            midi.addEvent (juce::MidiMessage::noteOff (3, 55), 2);
        }
        if (t == 1100)
            midi.addEvent (juce::MidiMessage::noteOff (4, 62), 0);
        buffer.clear();
        instance.processor->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            samples.insert (samples.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + block);
    }
    return samples;
}

// ---- The round trip ----------------------------------------------------------------------------

struct Saved
{
    juce::MemoryBlock host_state;
    juce::File preset_file;
};

void load (test::Instance& instance, Via via, const Saved& saved)
{
    if (via == Via::host_state)
        instance.processor->setStateInformation (saved.host_state.getData(), int (saved.host_state.getSize()));
    else
        ASSERT_TRUE (instance.model().set_plugin_state_from_file (saved.preset_file, false));
}

class PatchRoundTrip : public ::testing::TestWithParam<std::tuple<size_t, When>>
{
protected:
    const Patch& patch() const { return patches[std::get<0> (GetParam())]; }
    When when() const { return std::get<1> (GetParam()); }

    /** The original: shaped (before or while running), saved both ways, then rendered. */
    std::vector<float> shape_save_and_render (Saved& saved)
    {
        test::Instance original;
        if (when() == When::running)
        {
            prepare (original);
            play_silence (original, blocks_before_shaping);
        }
        shape (original.model(), patch(), std::get<0> (GetParam()), write_training_sample (folder.file ("train.wav")));
        settle_per_instance_randomness (original.model(), when() == When::running);

        original.processor->getStateInformation (saved.host_state);
        saved.preset_file = folder.file (juce::String (patch().name) + ".gravok");
        EXPECT_TRUE (original.model().save_state_as_file (saved.preset_file, false));

        if (when() == When::before_prepare)
            prepare (original);
        return render (original);
    }

    /** A fresh instance given the saved patch at the same moment as the original was shaped. */
    std::vector<float> load_and_render (Via via, const Saved& saved)
    {
        test::Instance fresh;
        if (when() == When::running)
        {
            prepare (fresh);
            play_silence (fresh, blocks_before_shaping);
        }
        load (fresh, via, saved);
        settle_per_instance_randomness (fresh.model(), when() == When::running);
        if (when() == When::before_prepare)
            prepare (fresh);
        return render (fresh);
    }

    test::TempFolder folder;
};

TEST_P (PatchRoundTrip, AFreshInstanceLoadedFromTheSavedPatchPlaysTheSameSamples)
{
    Saved saved;
    const auto original = shape_save_and_render (saved);
    ASSERT_TRUE (saved.preset_file.existsAsFile());
    test::expect_same_bits (original, load_and_render (Via::host_state, saved), "original",
                            "loaded from the host state");
    test::expect_same_bits (original, load_and_render (Via::preset_file, saved), "original",
                            "loaded from the preset file");
}

std::string case_name (const ::testing::TestParamInfo<std::tuple<size_t, When>>& info)
{
    return std::string (patches[std::get<0> (info.param)].name)
           + (std::get<1> (info.param) == When::running ? "_running" : "_before_prepare");
}

INSTANTIATE_TEST_SUITE_P (Patches, PatchRoundTrip,
                          ::testing::Combine (::testing::Range (size_t (0), patches.size()),
                                              ::testing::Values (When::before_prepare, When::running)),
                          case_name);

// The table is the whole catalogue: every type each chain offers is in some patch, in that chain.
TEST (PatchRoundTripTable, HoldsEveryBlockTypeOfEveryChain)
{
    test::Instance instance;
    auto& m = instance.model();
    const std::pair<const char*, std::pair<BlockChain*, std::vector<const char*> Patch::*>> chains[] {
        { "osc", { &osc_chain (m), &Patch::osc } },
        { "fil", { &fil_chain (m), &Patch::fil } },
        { "fx", { m._fx1_chain.get(), &Patch::fx } },
    };
    for (const auto& [name, chain_and_row] : chains)
    {
        std::set<juce::String> in_table;
        for (const auto& p : patches)
        {
            EXPECT_LE ((p.*chain_and_row.second).size(), 3u) << p.name << " " << name;
            for (const auto* tid : p.*chain_and_row.second)
                in_table.insert (tid);
        }
        EXPECT_EQ (in_table, types_of (*chain_and_row.first)) << name;
    }
}

} // namespace patch_round_trip_test
} // namespace tlvn
