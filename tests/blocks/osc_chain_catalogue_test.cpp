// The oscillator chain's catalogue as the product fills it: its add menu, the instances every
// voice pre-creates, and the ids and host names presets and host automation address.

#include "blocks/block_chain.h"
#include "blocks/the_blocks.h"
#include "blocks/transpose_block.h"
#include "blocks/wave_gen_block.h"
#include "support/log_capture.h"
#include "support/test_blocks.h"

#include <gtest/gtest.h>

#include <map>

namespace tlvn
{
namespace osc_chain_catalogue_test
{

// Builds the first oscillator's chain definition and pins what comes out of it: the order and
// number of pooled blocks, the parameter ids with their host names, and the strip's ordering rule.
// A temporary TheBlocks fills the definition, which is handed out by shared pointer and so
// outlives its maker. The fixture sets up a strip and chain on it, and the tests compare these
// with literal lists. An intended change to the catalogue has to be made in those lists too.
std::shared_ptr<BlockChainDef> make_osc_def()
{
    TheBlocks blocks;
    blocks.define_osc_bc (1);
    EXPECT_EQ (blocks._all_defs.size(), 1);
    EXPECT_EQ (blocks._all_defs.getFirst(), blocks._osc1_def);
    return blocks._osc1_def;
}

struct OscChainCatalogue : ::testing::Test
{
    test::StripFixture f { make_osc_def() };
};

TEST_F (OscChainCatalogue, TheAddMenuInItsCategoriesWithTheInstanceCounts)
{
    // The menu as the strip's add button shows it: one entry per type, a header per category.
    juce::StringArray menu;
    std::map<juce::String, int> counts;
    juce::String category = "-none-";
    // The categories run parallel to the pool, index for index; the loop below reads both with the
    // same i, so a mismatch has to stop the test here.
    ASSERT_EQ ((int) f.chain->_pool.size(), f.def->_categories.size());
    for (size_t i = 0; i < f.chain->_pool.size(); ++i)
    {
        const auto& b = *f.chain->_pool[i];
        // A header is written at each change of category, so a block out of place would make its
        // neighbours' header appear twice and fail the comparison.
        if (f.def->_categories[(int) i] != category)
        {
            category = f.def->_categories[(int) i];
            menu.add ("[" + category + "]");
        }
        // Instances of a type share one name: the first WAVE finds 0 and adds the entry, the next
        // two find 1 and 2 and only count.
        if (counts[b._name]++ == 0)
            menu.add (b._name);
    }
    EXPECT_EQ (menu.joinIntoString (" "),
               "[MODULATION] FM ORBIT AM RM [FILTER] COMB RESONATOR [DISTORT] ASYM CRUSH SATURATOR [GENERATION] WAVE "
               "[EFFECT] SWEET E-60 CHORUS [UTILITY] GAIN EQ SMART EQ MBC TRANS");
    for (const auto& [name, count] : counts)
        EXPECT_EQ (count, name == "WAVE" ? 3 : name == "TRANS" ? 1 : 2) << name;
    // 15 types with two instances, three WAVE and one TRANS: 30 + 3 + 1.
    EXPECT_EQ (f.chain->_pool.size(), 34u);
}

TEST_F (OscChainCatalogue, StoredIdsAndHostNames)
{
    std::map<juce::String, juce::String> host_names;
    for (const auto& d : f.def->_param_defs)
        host_names[d.type_id] = d.daw_name;

    // Neither column can be derived from the other: CarrierMod shows as FM, Diffuser as Sweet.
    // Saturator 2 even has two prefixes, z06_02 for Atten and z03_01 for IsOn.
    const std::pair<const char*, const char*> golden[] = {
        { "osc1_chain_on", "OSC1 Chain On" },
        { "osc1_WaveGenBlock_2_Detune", "Osc1Wave2Detune" },
        { "osc1_WaveGenBlock_2_IsOn", "Osc1Wave2On" },
        { "osc1_WaveGenBlock_1_Mix", "Osc1Wave1Mix" },
        { "osc1_WaveGenBlock_3_WaveForm", "Osc1Wave3Waveform" },
        { "osc1_WaveGenBlock_3_Rand", "Osc1Wave3Rand" },
        { "osc1_TransposeBlock_Trans", "Osc1TransTrans" },
        { "osc1_TransposeBlock_fixed_pitch", "Osc1TransFixedPitch" },
        { "osc1_TransposeBlock_is_trans_q", "Osc1TransQuantized" },
        { "osc1_TransposeBlock_IsOn", "Osc1TransOn" },
        { "z03_00_osc1_ResoBlock_1_IsOn", "Osc1Reso1On" },
        { "osc1_CarrierMod_2_IsOn", "Osc1FM2On" },
        { "osc1_OrbMod_1_Mode", "Osc1ORBIT1Mode" },
        { "osc1_AmpMod_2_IsOn", "Osc1AM2On" },
        { "osc1_RingMod_1_Mode", "Osc1RM1Mode" },
        { "osc1_CombFil_2_Mode", "Osc1COMB2Mode" },
        { "osc1_AsymDrive_1_Drive", "Osc1ASym1Drive" },
        { "osc1_CrushBlock_2_Wet", "Osc1Crush2Wet" },
        { "z03_01_osc1_Saturate_1_Drive", "Osc1SATURAT1Drive" },
        { "z06_02_osc1_Saturate_2_Atten", "Osc1SATURAT2Attenuate" },
        { "z03_01_osc1_Saturate_2_IsOn", "Osc1SATURAT2On" },
        { "osc1_Diffuser_1_Sugar", "Osc1Sweet1Sugar" },
        { "osc1_E60Chorus_2_Mode", "Osc1E-602Mode" },
        { "osc1_GainBlock_1_Pan", "Osc1Gain1Pan" },
        { "z02_01_osc1_EQBlock_2_band3", "Osc1Eq2High" },
        { "z04_03_osc1_MagicEq_1_air", "Osc1SmartEQ1Air" },
        { "z02_01_osc1_MbcBlock_2_use_high", "Osc1Mbc2Usehigh" },
    };
    for (const auto& [id, name] : golden)
    {
        // Checked first because operator[] would insert a missing id with an empty name.
        ASSERT_EQ (host_names.count (id), 1u) << id;
        EXPECT_EQ (host_names[id], juce::String (name)) << id;
        EXPECT_NE (f.param (id), nullptr) << id;
    }
    for (const auto& [id, name] : host_names)
    {
        EXPECT_FALSE (id.startsWith ("z06_02") && ! id.endsWith ("_Atten")) << id << ": only the saturator's Atten has its own prefix";
        EXPECT_FALSE (id.contains ("TransposeBlock_1")) << id << ": the single block carries no number";
    }

    // The transpose block's switches come behind its float rows; the catalogue keeps table order.
    auto& t = f.block<TransposeBlock> ("TransposeBlock");
    EXPECT_EQ (t._num_float_params, 4);
    EXPECT_EQ (t._short_name, "Trans");
    // The uid keeps the _1 that the parameter ids leave out.
    EXPECT_EQ (t._uid, "osc1_TransposeBlock_1");
}

TEST_F (OscChainCatalogue, TheTransposeBlockStandsOnlyAtTheTop)
{
    f.append ("WaveGenBlock_1");
    f.append ("GainBlock_2");
    // Appended last, yet expected first: the strip moves it to the top.
    f.append ("TransposeBlock");
    EXPECT_EQ (f.strip_iids(), juce::StringArray ({ "TransposeBlock", "WaveGenBlock_1", "GainBlock_2" }));

    auto* trans = f.chain->find_pooled_block ("TransposeBlock").get();
    auto* wave = f.chain->find_pooled_block ("WaveGenBlock_2").get();
    FxSequence only_wave;
    only_wave._blocks.push_back (wave);
    test::LogCapture log;
    // Position 1 would put the transpose block below the wave block. A refused insert still
    // returns a sequence, with the old content, and logs the reason.
    const auto refused = only_wave.with_block_inserted (1, trans);
    ASSERT_EQ (refused->size(), 1);
    EXPECT_EQ (refused->_blocks[0], wave);
    EXPECT_TRUE (log.texts().joinIntoString ("\n").contains ("block_chain: invalid insert ignored - lead to invalid sort order"));
    EXPECT_EQ (only_wave.with_block_inserted (0, trans)->size(), 2);
}

TEST_F (OscChainCatalogue, ASecondProcessorAddsNoSecondSetOfDescriptions)
{
    // Counted after the fixture has built its own definition, so only what a second one adds can
    // change the number.
    const auto before = ParamDescription::get_all_param_descriptions().size();
    const auto def = make_osc_def();
    EXPECT_EQ (ParamDescription::get_all_param_descriptions().size(), before);
    EXPECT_EQ (def->_param_defs.size(), f.def->_param_defs.size());
}

} // namespace
} // namespace tlvn
