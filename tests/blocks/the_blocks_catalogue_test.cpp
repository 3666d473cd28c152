// The filter and effect chains' catalogues against tables typed by hand: every instance's id,
// first host id, on/off id and host name, the parameter definitions in order, the menu categories
// and the counts. These ids are stored in presets and host projects, so they must never move.

#include "blocks/the_blocks.h"
#include "blocks/voice_block.h"
#include "params/param_description.h"
#include "params/plugin_param.h"
#include "support/test_blocks.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace the_blocks_catalogue_test
{

/** One registered type as the add menu lists it. "#" in ids and names stands for the instance
    number. */
struct TypeRow
{
    // Expected once per instance in the chain's category list, not once per type.
    const char* category;
    const char *name, *short_name, *type_id, *description;
    int count;
    int num_params; // rows of the type's table
    // Written out with the version prefix where a type has one, so a changed prefix shows up here.
    // The host names are typed in full because their spacing follows no single rule: "Fx 1 Eq #
    // On" stands beside "Fx1Mbc#On".
    const char *first_id, *on_id, *on_name;
};

// clang-format off
const TypeRow fx1_rows[] {
    { "REVERBS", "SHIMMER", "Shimmer", "ShimmerFx", "A galactic shimmer effect.", 2, 5,
      "fx1_ShimmerFx_#_Size", "fx1_ShimmerFx_#_IsOn", "Fx1Shimmer#On" },
    { "REVERBS", "CLOUDS", "CLOUDS", "CloudsFx", "This is a vintage, epic reverb.", 2, 5,
      "fx1_CloudsFx_#_Size", "fx1_CloudsFx_#_IsOn", "Fx1CLOUDS#On" },
    { "REVERBS", "REVERB", "Rvrb", "ReverbFx", "This is an 80s reverb.", 2, 4,
      "fx1_ReverbFx_#_Width", "fx1_ReverbFx_#_IsOn", "Fx1Rvrb#On" },
    { "DELAYS", "GRAINS", "GRAINS", "GrainFx", "This is a granular effect.", 2, 5,
      "fx1_GrainFx_#_Glitter", "fx1_GrainFx_#_IsOn", "Fx1GRAINS#On" },
    { "DELAYS", "DELAY", "DELAY", "DelayFx", "This is a stereo DELAY effect.", 2, 9,
      "fx1_DelayFx_#_Rate", "fx1_DelayFx_#_IsOn", "Fx1DELAY#On" },
    { "DELAYS", "LOOPHOLE", "LOOPHOLE", "Loophole", "Erratic grid of Micro-loopers.", 2, 4,
      "z02_00_fx1_Loophole_#_Dense", "z02_00_fx1_Loophole_#_IsOn", "Fx1LOOPHOLE#On" },
    { "MOD FX", "PHASER", "PHASER", "PhaserFx", "This is a phaser effect.", 2, 5,
      "fx1_PhaserFx_#_Rate", "fx1_PhaserFx_#_IsOn", "Fx1PHASER#On" },
    { "MOD FX", "CHORUS", "CHORUS", "ChorusFx", "This is a classical chorus effect.", 2, 5,
      "fx1_ChorusFx_#_Rate", "fx1_ChorusFx_#_IsOn", "Fx1CHORUS#On" },
    { "MOD FX", "SWEET", "Sweet", "Diffuser", "This adds some sweetness. Too much can cause stomach ache.", 2, 2,
      "fx1_Diffuser_#_Wet", "fx1_Diffuser_#_IsOn", "Fx1Sweet#On" },
    { "MOD FX", "E-60 CHORUS", "E-60", "E60Chorus", "Emulation of an iconic ensemble effect.", 2, 2,
      "fx1_E60Chorus_#_Wet", "fx1_E60Chorus_#_IsOn", "Fx1E-60#On" },
    { "OTHER", "GAIN", "Gain", "GainBlock", "A utility to change gain and pan of the signal.", 2, 3,
      "fx1_GainBlock_#_Gain", "fx1_GainBlock_#_IsOn", "Fx1Gain#On" },
    { "OTHER", "MBC", "Mbc", "MbcBlock", "A coloring multi-band compressor for sound design.", 2, 6,
      "z02_01_fx1_MbcBlock_#_band1", "z02_01_fx1_MbcBlock_#_IsOn", "Fx1Mbc#On" },
    { "OTHER", "EQ", "Eq", "EQBlock", "A simple 3-band EQ.", 2, 3,
      "z02_01_fx1_EQBlock_#_band1", "z02_01_fx1_EQBlock_#_IsOn", "Fx 1 Eq # On" },
    { "OTHER", "SMART EQ", "Smart EQ", "MagicEq", "A smart EQ for the everday tasks.", 2, 5,
      "z04_03_fx1_MagicEq_#_unrumble", "z04_03_fx1_MagicEq_#_IsOn", "Fx1SmartEQ#On" },
};

// The modulators come three times and the other types twice: 13 * 2 + 3 * 3 = 35 instances. The
// order of the rows is checked too, since expect_chain walks the definitions and this table side
// by side.
const TypeRow fil_rows[] {
    { "FILTER", "LOWPASS", "LPF", "AnalogFil", "Virtual analog lowpass filter.", 2, 4,
      "fil_AnalogFil_#_Cutoff", "fil_AnalogFil_#_IsOn", "Fil LPF # On" },
    { "FILTER", "MULTI MODE FILTER", "Multi Fil", "MultiFil", "Virtual analog multimode filter.", 2, 6,
      "fil_MultiFil_#_Cutoff", "fil_MultiFil_#_IsOn", "FilMultiFil#On" },
    { "FILTER", "COMB", "COMB", "CombFil", "Comb filter.", 2, 6,
      "fil_CombFil_#_Amt", "fil_CombFil_#_IsOn", "FilCOMB#On" },
    { "FILTER", "RESONATOR", "Reso", "ResoBlock", "A trainable resonator.", 2, 5,
      "z03_00_fil_ResoBlock_#_Reso", "z03_00_fil_ResoBlock_#_IsOn", "FilReso#On" },
    { "MODULATION", "ORBIT", "ORBIT", "OrbMod", "Orbit Modulation - this is a new, non-linear modulation synthesis technique.", 3, 5,
      "fil_OrbMod_#_Amt", "fil_OrbMod_#_IsOn", "FilORBIT#On" },
    { "MODULATION", "AM", "AM", "AmpMod", "Amplitude modulation.", 3, 4,
      "fil_AmpMod_#_Amt", "fil_AmpMod_#_IsOn", "Fil AM # On" },
    { "MODULATION", "RM", "RM", "RingMod", "Classical and not so classical ring modulation.", 3, 4,
      "fil_RingMod_#_Amt", "fil_RingMod_#_IsOn", "Fil RM # On" },
    { "DISTORT", "ASYM", "ASym", "AsymDrive", "This is an asymmetric distortion effect.", 2, 2,
      "fil_AsymDrive_#_Drive", "fil_AsymDrive_#_IsOn", "FilASym#On" },
    { "DISTORT", "CRUSH", "Crush", "CrushBlock", "Bitcrusher on amplitude or phase of the signal.", 2, 3,
      "fil_CrushBlock_#_Wet", "fil_CrushBlock_#_IsOn", "FilCrush#On" },
    { "DISTORT", "SATURATOR", "SATURAT", "Saturate", "This is saturation effect.", 2, 4,
      "z03_01_fil_Saturate_#_Drive", "z03_01_fil_Saturate_#_IsOn", "FilSATURAT#On" },
    { "EFFECT", "SWEET", "Sweet", "Diffuser", "This adds some sweetness. Too much can cause stomach ache.", 2, 2,
      "fil_Diffuser_#_Wet", "fil_Diffuser_#_IsOn", "FilSweet#On" },
    { "EFFECT", "E-60 CHORUS", "E-60", "E60Chorus", "Emulation of an iconic ensemble effect.", 2, 2,
      "fil_E60Chorus_#_Wet", "fil_E60Chorus_#_IsOn", "FilE-60#On" },
    { "OTHER", "GAIN", "Gain", "GainBlock", "A utility to change gain and pan of the signal.", 2, 3,
      "fil_GainBlock_#_Gain", "fil_GainBlock_#_IsOn", "FilGain#On" },
    { "OTHER", "EQ", "Eq", "EQBlock", "A simple 3-band EQ.", 2, 3,
      "z02_01_fil_EQBlock_#_band1", "z02_01_fil_EQBlock_#_IsOn", "Fil Eq # On" },
    { "OTHER", "SMART EQ", "Smart EQ", "MagicEq", "A smart EQ for the everday tasks.", 2, 5,
      "z04_03_fil_MagicEq_#_unrumble", "z04_03_fil_MagicEq_#_IsOn", "FilSmartEQ#On" },
    { "OTHER", "MBC", "Mbc", "MbcBlock", "A coloring multi-band compressor for sound design.", 2, 6,
      "z02_01_fil_MbcBlock_#_band1", "z02_01_fil_MbcBlock_#_IsOn", "Fil Mbc # On" },
};
// clang-format on

juce::String numbered (const char* text, int n) { return juce::String (text).replace ("#", juce::String (n)); }

/** The catalogue as the processor fills it, midi first. */
struct Catalogue
{
    // Each Catalogue fills a TheBlocks of its own, while the parameter descriptions end up in one
    // process-wide catalogue, which the later tests read. The effect chain is defined last, and a
    // test relies on that.
    Catalogue()
    {
        blocks.define_midi_bc();
        blocks.define_osc_bc (1);
        blocks.define_filter_bc();
        blocks.define_fx_bc (1);
    }
    TheBlocks blocks;
};

/** Walks the definition against the rows: per instance its table's rows then its on/off row,
    the category, and the identity of the block its factory makes. */
void expect_chain (const BlockChainDef& def, const TypeRow* rows, size_t num_rows, const char* on_id, float on_default,
                   int& instances)
{
    // The layout expected here is the chain's own switch first, then for each instance its table
    // rows followed by its IsOn row.
    const auto& defs = def._param_defs;
    // A failed ASSERT leaves this helper but not the test that called it. The caller's own check
    // of instances then fails too, as the count stops short.
    ASSERT_GT (defs.size(), 0);
    EXPECT_EQ (defs.getReference (0).type_id, on_id);
    EXPECT_EQ (defs.getReference (0).default_01, on_default);

    // The index of the current instance's first row; row 0 is the chain's switch.
    int at = 1;
    instances = 0;
    // Outlives the blocks, each of which lasts for one pass of the inner loop.
    test::TestBlockModel model;
    for (size_t r = 0; r < num_rows; ++r)
    {
        const auto& row = rows[r];
        for (int n = 1; n <= row.count; ++n, ++instances)
        {
            const auto what = juce::String (row.type_id) + " " + juce::String (n);
            // at + num_params is the index of the IsOn row, the last one this pass reads, so this
            // one check covers all the reads below.
            ASSERT_LT (at + row.num_params, defs.size()) << what;
            EXPECT_EQ (defs.getReference (at).type_id, numbered (row.first_id, n)) << what;
            const auto& on = defs.getReference (at + row.num_params);
            EXPECT_EQ (on.type_id, numbered (row.on_id, n)) << what;
            EXPECT_EQ (on.daw_name, numbered (row.on_name, n)) << what;
            EXPECT_EQ (on.default_01, 1.0f) << what;
            // Runs up to and including num_params so that the IsOn row is covered as well.
            for (int k = 0; k <= row.num_params; ++k)
                EXPECT_EQ (defs.getReference (at + k).section, def._section) << what;
            // Moves on by the table rows and the switch: the first shimmer has rows 1 to 5 and its
            // switch at 6, so the second starts at 7. A wrong num_params throws off all the rows
            // after it.
            at += row.num_params + 1;

            // Categories and factories are parallel lists with one entry per instance, so the
            // running instance number indexes both.
            ASSERT_LT (instances, def._categories.size()) << what;
            EXPECT_EQ (def._categories[instances], row.category) << what;
            const auto block = def._factories[instances](nullptr, &model);
            EXPECT_EQ (block->_iid, juce::String (row.type_id) + "_" + juce::String (n)) << what;
            // The uid joins chain, type and number without the version prefix, even for types
            // whose parameter ids carry one: the filter chain's first saturator is
            // "fil_Saturate_1".
            EXPECT_EQ (block->_uid, def._id + "_" + row.type_id + "_" + juce::String (n)) << what;
            EXPECT_EQ (block->_name, row.name) << what;
            EXPECT_EQ (block->_short_name, row.short_name) << what;
            EXPECT_EQ (block->_tid, row.type_id) << what;
            EXPECT_EQ (block->_description, row.description) << what;
            EXPECT_EQ (block->_instance, n) << what;
            EXPECT_EQ (block->_sort_order, 0) << what;
        }
    }
    // The walk checks what the table lists; this catches a type or parameter that was registered
    // after the last row.
    EXPECT_EQ (at, defs.size()) << "nothing registered beyond the table";
    EXPECT_EQ (instances, def._factories.size());
    EXPECT_EQ (instances, def._categories.size());
}

TEST (ChainCatalogues, EffectChainMatchesItsTable)
{
    const Catalogue c;
    const auto& def = *c.blocks._fx1_def;
    int instances = 0;
    // The effect chain starts switched off, whereas the filter chain starts switched on.
    expect_chain (def, fx1_rows, std::size (fx1_rows), "fx1_on", 0.0f, instances);
    EXPECT_EQ (instances, 28);
    // The 14 types have 63 table rows. With a switch each and two instances that makes (63 + 14) *
    // 2 = 154, and the chain's own switch brings it to 155.
    EXPECT_EQ (def._param_defs.size(), 155);
    // The effect chain was defined last, so it must also stand last in the list.
    EXPECT_EQ (c.blocks._all_defs.getLast(), c.blocks._fx1_def);
}

TEST (ChainCatalogues, FilterChainMatchesItsTable)
{
    const Catalogue c;
    const auto& def = *c.blocks._fil_def;
    int instances = 0;
    expect_chain (def, fil_rows, std::size (fil_rows), "fil_on", 1.0f, instances);
    // The 13 types with two instances give (51 + 13) * 2 = 128 rows and the three modulators (13 +
    // 3) * 3 = 48; with the chain's switch that is 177.
    EXPECT_EQ (def._param_defs.size(), 177);
    EXPECT_EQ (instances, 35) << "per voice";
    EXPECT_TRUE (c.blocks._all_defs.contains (c.blocks._fil_def));
}

TEST (ChainCatalogues, StoredIdsHostNamesAndParameterOrder)
{
    const Catalogue c;

    // Host names and ids as hosts and presets know them; every one is in the parameter catalogue.
    struct Named
    {
        const char *id, *host_name;
    };
    // A sample of the irregular cases: host names with and without spaces, single parameters with
    // a prefix of their own, and names that differ from their id, such as Atten with "Attenuate"
    // or PiPoSym with "PipoSym".
    const Named named[] {
        { "fil_AnalogFil_2_IsOn", "Fil LPF 2 On" },
        { "fil_MultiFil_1_IsOn", "FilMultiFil1On" },
        { "z02_01_fx1_EQBlock_1_IsOn", "Fx 1 Eq 1 On" },
        { "z02_01_fx1_MbcBlock_1_IsOn", "Fx1Mbc1On" },
        { "fx1_ShimmerFx_1_Size", "Fx1Shimmer1Size" },
        { "fx1_ReverbFx_2_Wet", "Fx1Rvrb2Wet" },
        { "z06_02_fil_Saturate_1_Atten", "FilSATURAT1Attenuate" },
        { "z03_01_fil_Saturate_1_IsOn", "FilSATURAT1On" },
        { "z02_00_fx1_Loophole_2_IsOn", "Fx1LOOPHOLE2On" },
        { "fx1_DelayFx_2_IsOn", "Fx1DELAY2On" },
        { "z09_fx1_DelayFx_1_PiPoSym", "Fx1DELAY1PipoSym" },
        { "fx1_DelayFx_1_Sync", "Fx1DELAY1Sync" },
        { "fx1_GainBlock_1_Gain", "Fx1Gain1Gain" },
        { "fil_GainBlock_1_Gain", "FilGain1Gain" },
    };
    auto& catalogue = ParamDescription::get_all_param_descriptions();
    for (const auto& n : named)
    {
        // Checked first so that the lookup below reads an entry that exists.
        ASSERT_TRUE (catalogue.contains (n.id)) << n.id;
        EXPECT_EQ (catalogue[n.id].daw_name, n.host_name) << n.id;
    }
    EXPECT_TRUE (catalogue.contains ("fil_OrbMod_3_Amt"));
    // Two kinds of id that must not exist: an instance one above the highest number offered, and a
    // known parameter with the wrong prefix. PiPoSym must carry z09, but the delay's IsOn must
    // not, and Loophole's needs z02_00.
    for (const auto* absent : { "fil_AnalogFil_3_Cutoff", "fil_OrbMod_4_Amt", "fx1_ShimmerFx_3_Size", "fil_GainBlock_3_Gain",
                                "fx1_DelayFx_1_PiPoSym", "z09_fx1_DelayFx_1_IsOn", "fx1_Loophole_1_IsOn" })
        EXPECT_FALSE (catalogue.contains (absent)) << absent;

    // Switches and choices stand after the float rows in a block's parameters; the definitions
    // keep table order.
    test::StripFixture fil (c.blocks._fil_def);
    // Both strips are built on the definitions held by c, which is declared earlier and therefore
    // destroyed after them.
    test::StripFixture fx (c.blocks._fx1_def);
    struct Order
    {
        const test::StripFixture* f;
        const char* iid;
        // The order of the chain's definitions and the order of the block's own parameters. An
        // empty second list means that the two are the same.
        juce::StringArray table, block;
    };
    // In the comb filter Mode is fifth in the table and Damp sixth; in the block the float Damp
    // moves up and Mode goes last. The delay's order does not change between the two.
    const Order orders[] {
        { &fil, "CombFil_1",
          { "fil_CombFil_1_Amt", "fil_CombFil_1_Pitch", "fil_CombFil_1_FB", "fil_CombFil_1_Harm", "fil_CombFil_1_Mode", "fil_CombFil_1_Damp" },
          { "fil_CombFil_1_Amt", "fil_CombFil_1_Pitch", "fil_CombFil_1_FB", "fil_CombFil_1_Harm", "fil_CombFil_1_Damp", "fil_CombFil_1_Mode" } },
        { &fil, "Saturate_2",
          { "z03_01_fil_Saturate_2_Drive", "z03_01_fil_Saturate_2_Wet", "z03_01_fil_Saturate_2_Type", "z06_02_fil_Saturate_2_Atten" },
          { "z03_01_fil_Saturate_2_Drive", "z03_01_fil_Saturate_2_Wet", "z06_02_fil_Saturate_2_Atten", "z03_01_fil_Saturate_2_Type" } },
        { &fx, "MbcBlock_1",
          { "z02_01_fx1_MbcBlock_1_band1", "z02_01_fx1_MbcBlock_1_band2", "z02_01_fx1_MbcBlock_1_band3",
            "z02_01_fx1_MbcBlock_1_use_low", "z02_01_fx1_MbcBlock_1_use_high", "z02_01_fx1_MbcBlock_1_Wet" },
          { "z02_01_fx1_MbcBlock_1_band1", "z02_01_fx1_MbcBlock_1_band2", "z02_01_fx1_MbcBlock_1_band3",
            "z02_01_fx1_MbcBlock_1_Wet", "z02_01_fx1_MbcBlock_1_use_low", "z02_01_fx1_MbcBlock_1_use_high" } },
        { &fx, "DelayFx_2",
          { "fx1_DelayFx_2_Rate", "fx1_DelayFx_2_Low", "fx1_DelayFx_2_High", "fx1_DelayFx_2_Feedback", "fx1_DelayFx_2_Wet",
            "fx1_DelayFx_2_Bpm", "fx1_DelayFx_2_PingPong", "fx1_DelayFx_2_Sync", "z09_fx1_DelayFx_2_PiPoSym" },
          {} },
    };
    for (const auto& o : orders)
    {
        const auto& defs = o.f->def->_param_defs;
        int first = -1;
        // The search ends at the first match because first is then no longer negative; if nothing
        // matches it stays -1 and the ASSERT below stops the test.
        for (int i = 0; i < defs.size() && first < 0; ++i)
            if (defs.getReference (i).type_id == o.table[0])
                first = i;
        ASSERT_GE (first, 0) << o.iid;
        // The rows of one instance must follow each other without a gap, so an offset from the
        // first one is enough.
        for (int k = 0; k < o.table.size(); ++k)
            EXPECT_EQ (defs.getReference (first + k).type_id, o.table[k]) << o.iid << " definition " << k;

        const auto& block = o.f->block<VoiceBlock> (o.iid);
        const auto expected = o.block.isEmpty() ? o.table : o.block;
        // The size has to match exactly, which also shows that the IsOn row is not among the
        // block's parameters: the comb filter has 6 here, though the chain registers 7 rows for
        // it.
        ASSERT_EQ ((int) block._params.size(), expected.size()) << o.iid;
        for (int k = 0; k < expected.size(); ++k)
        {
            ASSERT_NE (block._params[(size_t) k], nullptr) << o.iid << " parameter " << k;
            EXPECT_EQ (block._params[(size_t) k]->description.type_id, expected[k]) << o.iid << " parameter " << k;
        }
    }
}

TEST (ChainCatalogues, ASecondProcessorRegistersNothingNew)
{
    const Catalogue first;
    // Taken after the first catalogue is complete, so it already includes whatever other tests in
    // this process have registered.
    const auto count = ParamDescription::get_all_param_descriptions().size();
    const Catalogue second;
    EXPECT_EQ (ParamDescription::get_all_param_descriptions().size(), count);
    // The second processor's own definitions must still be filled completely, even though the
    // process-wide catalogue did not grow.
    EXPECT_EQ (second.blocks._fx1_def->_param_defs.size(), first.blocks._fx1_def->_param_defs.size());
    EXPECT_EQ (second.blocks._fil_def->_categories, first.blocks._fil_def->_categories);
}

} // namespace
} // namespace tlvn
