// The voices read their parameters once per sub-block, shared between them: a change the host
// makes between two chunks reaches every sounding voice in the next chunk, and a voice with a
// modulation of its own still hears its own value.

#include "params/param_registry.h"
#include "support/instance_fixture.h"
#include "support/render_comparison.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_synth.h"
#include "the_plugin/the_voice.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace voice_param_reads_test
{

using VoiceParamReadsTest = test::FreshInstanceFolders;

constexpr int notes = 6;

/** Six notes, one every other block from block 20, each on a key of its own. */
void six_notes (int b, juce::MidiBuffer& midi)
{
    if (b >= 20 && (b - 20) % 2 == 0 && (b - 20) / 2 < notes)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 2 * ((b - 20) / 2), 0.7f), 3);
}

TEST_F (VoiceParamReadsTest, AChangeBetweenChunksReachesEverySoundingVoiceInTheNextChunk)
{
    for (const bool in_phases : { true, false })
    {
        SCOPED_TRACE (in_phases ? "in phases" : "voice by voice");
        test::Instance instance;
        auto& model = instance.model();
        auto& synth = *model._synth;
        synth._render_in_phases = in_phases;
        const auto registry = model.get_param_registry();
        const auto fil_gain = registry->get_param ("z03_03_fil_gain");
        const auto sustain = registry->get_param ("z00_main_adsr_S");
        ASSERT_NE (fil_gain, nullptr);
        ASSERT_NE (sustain, nullptr);

        // The sustain changes twice while the notes are held, the filter gain once; each change
        // comes before the chunk that renders last.
        const int blocks = 60;
        test::play (instance, blocks,
                    { { 40, "z00_main_adsr_S", 0.6f }, { blocks - 1, "z00_main_adsr_S", 0.3f },
                      { blocks - 1, "z03_03_fil_gain", 0.5f } },
                    six_notes);

        int sounding = 0;
        for (auto* voice : synth._the_voices)
        {
            if (! voice->is_active())
                continue;
            ++sounding;
            EXPECT_EQ (voice->_fil_gain_db, fil_gain->value->get_ranged_value()) << voice->_index;
            EXPECT_EQ (voice->_env.sustain_level, (double) sustain->value->get_ranged_value()) << voice->_index;
        }
        EXPECT_EQ (sounding, notes);
        instance.processor->releaseResources();
    }
}

TEST_F (VoiceParamReadsTest, AVoicesOwnOffsetStillGivesItsOwnValueBesideTheShared)
{
    test::Instance instance;
    auto& model = instance.model();
    auto& synth = *model._synth;
    const auto fil_gain = model.get_param_registry()->get_param ("z03_03_fil_gain");
    ASSERT_NE (fil_gain, nullptr);

    test::play (instance, 40, { { 0, "z03_03_fil_gain", 0.25f } }, six_notes);
    ASSERT_GE (synth._the_voices.size(), (size_t) 3);

    // One voice gets an offset of its own: the next chunk gives it its own gain, the others
    // still the plain one.
    auto* own = synth._the_voices[1];
    ASSERT_TRUE (own->is_active());
    fil_gain->AT_store_voice_offset (own->_index, 0.3f);
    test::play (instance, 1, {}, [] (int, juce::MidiBuffer&) {});

    const float plain = fil_gain->value->get_ranged_value();
    for (auto* voice : synth._the_voices)
    {
        if (! voice->is_active())
            continue;
        EXPECT_EQ (voice->_fil_gain_db, fil_gain->get_modulated_value (voice)) << voice->_index;
        if (voice == own)
            EXPECT_NE (voice->_fil_gain_db, plain);
        else
            EXPECT_EQ (voice->_fil_gain_db, plain) << voice->_index;
    }
    fil_gain->AT_store_voice_offset (own->_index, 0.0f);
    instance.processor->releaseResources();
}

} // namespace voice_param_reads_test
} // namespace tlvn
