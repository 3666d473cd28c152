/*
 * Fills a block catalogue the way the processor does and checks what comes out: the order of the
 * chains, the blocks their factories make, and the ids and host names of their parameters. The
 * chain definitions say what should exist, and the factories are then run against a test model to
 * see that the blocks agree. Parameter descriptions go into one process-wide table, so the tests
 * look for known ids or compare sizes and never expect an absolute size. The last test puts an LFO
 * definition into a strip and moves blocks about.
 */
#include "blocks/mapper_blocks.h"
#include "blocks/the_blocks.h"
#include "params/param_description.h"
#include "support/log_capture.h"
#include "support/test_blocks.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace the_blocks_mod_test
{

// The product's six mapper chains, filled as the processor fills them. The catalogue of host
// parameters is the process-wide one: the ids are the real ones.
struct MapperCatalogue
{
    // The order of the calls matters: _all_defs lists chains as they are defined, so the
    // expression chains must come before the LFO chains for the index checks below to hold.
    MapperCatalogue()
    {
        // Chain numbers start at 1; 0 is rejected, as a later test shows.
        for (int n = 1; n <= TheBlocks::num_exp_chains; ++n)
            blocks.define_exp_bc (n);
        blocks.add_cfo_defs();
    }

    TheBlocks blocks;
};

// The result points into def's own array, so it is valid only while the catalogue that owns def
// lives. An unknown id gives nullptr.
const ParamDef* find_def (const BlockChainDef& def, const juce::String& id)
{
    for (const auto& d : def._param_defs)
        if (d.type_id == id)
            return &d;
    return nullptr;
}

// Runs the factories in their stored order, so index k of the result belongs to factory k. The
// blocks are given a pointer to the model; callers declare the model first so that it is destroyed
// after them.
std::vector<std::shared_ptr<VoiceBlock>> make_all (const BlockChainDef& def, BlockModel& model)
{
    std::vector<std::shared_ptr<VoiceBlock>> blocks;
    for (const auto& factory : def._factories)
        blocks.push_back (factory (nullptr, &model));
    return blocks;
}

TEST (MapperCatalogue, EveryChainOffersTheMapperBlocksInMenuOrder)
{
    const MapperCatalogue catalogue;
    const auto& b = catalogue.blocks;

    // These are assertions because the loops below index up to _all_defs[5] and _cfo_defs[2].
    ASSERT_EQ (b._cfo_defs.size(), 3);
    ASSERT_EQ (b._all_defs.size(), 6);
    const juce::StringArray order { "exp1", "exp2", "exp3", "cfo1", "cfo2", "cfo3" };
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (b._all_defs[k]->_id, order[k]);
    for (int k = 0; k < 3; ++k)
    {
        // Both lists must hold the same definition object, not equal copies, or a change made
        // through one list would not show in the other.
        EXPECT_EQ (b._all_defs[k], b._exp_defs[size_t (k)]);
        EXPECT_EQ (b._all_defs[k + 3], b._cfo_defs[k]);
    }

    // Thirteen blocks, matched by index with the thirteen categories below: Amt, Curve and Soft
    // fall under "-", Jit and RndTrig under "-2", ModVis under "-3".
    const juce::StringArray mappers { "ModSysAmt_1",   "ModSysAmt_2",   "ModSysAmt_3", "ModSysCurve_1", "ModSysCurve_2",
                                      "ModSysSoft_1",  "ModSysSoft_2",  "ModSysJit_1", "ModSysJit_2",   "RndTrig_1",
                                      "RndTrig_2",     "ModVis_1",      "ModVis_2" };
    juce::StringArray mapper_categories;
    for (const auto* category : { "-", "-", "-", "-", "-", "-", "-", "-2", "-2", "-2", "-2", "-3", "-3" })
        mapper_categories.add (category);

    struct Case
    {
        const char *id, *name, *on_id, *on_name;
        bool lfo;
        // Counts the chain's own switch too: 1 + 28 mapper parameters make 29, and an LFO adds
        // POS's Offset, Mode and IsOn to reach 32.
        int num_defs;
    };
    const Case cases[] = {
        { "exp1", "Exp 1", "exp1_on", "Exp 1 on", false, 29 }, { "exp2", "Exp 2", "exp2_on", "Exp 2 on", false, 29 },
        { "exp3", "Exp 3", "exp3_on", "Exp 3 on", false, 29 }, { "cfo1", "LFO 1", "cfo1_on", "LFO 1 on", true, 32 },
        { "cfo2", "LFO 2", "cfo2_on", "LFO 2 on", true, 32 },  { "cfo3", "LFO 3", "cfo3_on", "LFO 3 on", true, 32 },
    };

    test::TestBlockModel model;
    for (int k = 0; k < 6; ++k)
    {
        const auto& c = cases[k];
        const auto& def = *b._all_defs[k];
        SCOPED_TRACE (c.id);

        EXPECT_EQ (def._id, c.id);
        EXPECT_EQ (def._name, c.name);
        EXPECT_EQ (def._section, "MOD");
        EXPECT_FALSE (def._audio_chain);
        EXPECT_EQ (def._param_defs.size(), c.num_defs);

        // The chain's own switch comes first and is off by default.
        const auto& on = def._param_defs.getReference (0);
        EXPECT_EQ (on.type_id, c.on_id);
        EXPECT_EQ (on.daw_name, c.on_name);
        EXPECT_EQ (on.default_01, 0.0f);

        // Fresh copies for each chain, since the LFO case inserts at the front; working on the
        // shared lists would pile up one more POS entry with every LFO.
        auto iids = mappers;
        auto categories = mapper_categories;
        if (c.lfo)
        {
            iids.insert (0, "PhiOffsetAmt");
            categories.insert (0, "");
        }
        EXPECT_EQ (def._categories, categories);
        ASSERT_EQ (def._factories.size(), iids.size());

        const auto made = make_all (def, model);
        juce::StringArray made_iids;
        for (const auto& block : made)
            made_iids.add (block->_iid);
        EXPECT_EQ (made_iids, iids);

        // Identity of every instance: POS unnumbered at the front, the others numbered 1..count.
        for (const auto& block : made)
        {
            SCOPED_TRACE (block->_iid.toStdString());
            // POS has no number in its iid and instance 0, yet its uid still ends in 1:
            // cfo1_PhiOffsetAmt_1. A numbered block such as ModSysAmt_2 in exp1 has instance 2 and
            // uid exp1_ModSysAmt_2.
            const bool pos = block->_tid == "PhiOffsetAmt";
            EXPECT_EQ (block->_instance, pos ? 0 : block->_iid.getTrailingIntValue());
            EXPECT_EQ (block->_sort_order, pos ? -10 : 0);
            EXPECT_EQ (block->_uid, def._id + "_" + block->_tid + "_" + (pos ? "1" : block->_iid.fromLastOccurrenceOf ("_", false, false)));
            const auto prefix = pos ? "z03_03" : (block->_tid == "RndTrig" || block->_tid == "ModVis" ? "z03_02" : "");
            EXPECT_EQ (block->_version_prefix, prefix);
        }
    }

    // The types behind the instances, and their names.
    const auto made = make_all (*b._cfo_defs[0], model);
    // POS takes index 0 in an LFO chain, so each mapper sits one place later than in the list
    // above: made[3] is ModSysAmt_3 and made[13] is ModVis_2.
    EXPECT_NE (dynamic_cast<PhaserOffsetBlock*> (made[0].get()), nullptr);
    EXPECT_NE (dynamic_cast<ModSysAmtBlock*> (made[3].get()), nullptr);
    EXPECT_EQ (made[3]->_instance, 3);
    EXPECT_NE (dynamic_cast<ModSysCurveBlock*> (made[4].get()), nullptr);
    EXPECT_NE (dynamic_cast<ModSysSoftBlock*> (made[7].get()), nullptr);
    EXPECT_NE (dynamic_cast<ModSysJitBlock*> (made[8].get()), nullptr);
    EXPECT_NE (dynamic_cast<ModSysRndTrigBlock*> (made[10].get()), nullptr);
    EXPECT_NE (dynamic_cast<ModSysVisBlock*> (made[13].get()), nullptr);
    EXPECT_EQ (made[0]->_name, "POS");
    EXPECT_EQ (made[0]->_short_name, "Pos");
    EXPECT_EQ (made[0]->_description, "Adds an offset to the position of the LFO.");
    EXPECT_EQ (made[11]->_name, "NOTE-RANDOM");
    EXPECT_EQ (made[11]->_short_name, "Rnd");
}

TEST (MapperCatalogue, IdsHostNamesAndPrefixes)
{
    const MapperCatalogue catalogue;
    const auto& b = catalogue.blocks;
    // The explicit reference return type matters: without it the lambda would return a copy, and
    // the pointer find_def takes from it would dangle. An unknown chain id falls back to exp1,
    // where the parameter lookup then finds nothing and the assertion stops the test.
    const auto def_of = [&] (const juce::String& id) -> const BlockChainDef& {
        for (const auto& d : b._all_defs)
            if (d->_id == id)
                return *d;
        return *b._all_defs[0];
    };

    struct Case
    {
        const char *chain, *id, *host_name, *group;
    };
    // An id is built from version prefix, chain id, block iid and parameter name. The host name
    // joins chain name, short name with number, and parameter without blanks: "LFO 2", "Rnd 1" and
    // "Amt" give LFO2Rnd1Amt.
    const Case cases[] = {
        { "exp1", "exp1_ModSysAmt_2_Amt", "Exp1Amt2Amt", "Amt 2" },
        { "exp1", "exp1_ModSysAmt_2_IsOn", "Exp1Amt2On", "Amt 2" },
        { "cfo1", "z03_03_cfo1_PhiOffsetAmt_Offset", "LFO1PosOffset", "Pos" },
        { "cfo1", "z03_03_cfo1_PhiOffsetAmt_Mode", "LFO1PosMode", "Pos" },
        { "cfo1", "z03_03_cfo1_PhiOffsetAmt_IsOn", "LFO 1 Pos On", "Pos" },
        { "cfo2", "z03_02_cfo2_RndTrig_1_Amt", "LFO2Rnd1Amt", "Rnd 1" },
        { "exp3", "z03_02_exp3_ModVis_2_IsOn", "Exp3VISU2On", "VISU 2" },
        { "exp2", "exp2_ModSysSoft_2_Rise", "Exp2Soft2Rise", "Soft 2" },
        { "cfo3", "cfo3_ModSysJit_1_Rate", "LFO3Jit1Rate", "Jit 1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto* d = find_def (def_of (c.chain), c.id);
        ASSERT_NE (d, nullptr);
        EXPECT_EQ (d->daw_name, c.host_name);
        EXPECT_EQ (d->extra_text, c.group);
        EXPECT_EQ (d->section, "MOD");
        EXPECT_TRUE (ParamDescription::get_all_param_descriptions().contains (c.id));
    }

    // Every block parameter: the prefix by type, blanks only in POS's 12-character switch name,
    // block switches on by default.
    for (const auto& def : b._all_defs)
    {
        SCOPED_TRACE (def->_id.toStdString());
        // Starts at 1 because entry 0 is the chain's own switch, which breaks these rules: its
        // name has blanks and it is off by default.
        for (int k = 1; k < def->_param_defs.size(); ++k)
        {
            const auto& d = def->_param_defs.getReference (k);
            SCOPED_TRACE (d.type_id.toStdString());
            const auto expected_prefix = d.type_id.contains ("_PhiOffsetAmt_") ? "z03_03_"
                                         : d.type_id.contains ("_RndTrig_") || d.type_id.contains ("_ModVis_") ? "z03_02_"
                                                                                                              : "";
            EXPECT_TRUE (d.type_id.startsWith (expected_prefix + def->_id + "_"));
            const bool pos_switch = d.type_id == "z03_03_" + def->_id + "_PhiOffsetAmt_IsOn";
            // Checks both directions: a blank anywhere else fails, and so does a POS switch name
            // that has lost its blanks.
            EXPECT_EQ (d.daw_name.containsChar (' '), pos_switch);
            if (d.type_id.endsWith ("_IsOn"))
            {
                EXPECT_EQ (d.default_01, 1.0f);
                EXPECT_EQ (d.short_name, "ON");
            }
        }
    }

    // The visualizers bring nothing but their switches; the position block's mode is a switch.
    const auto& cfo1 = def_of ("cfo1");
    // Two instances with one switch each give 2; a further visualizer parameter would raise the
    // count.
    int vis_defs = 0;
    for (const auto& d : cfo1._param_defs)
        vis_defs += d.type_id.contains ("_ModVis_") ? 1 : 0;
    EXPECT_EQ (vis_defs, 2);

    test::TestBlockModel model;
    const auto pos = cfo1._factories.getReference (0) (nullptr, &model);
    // POS has Offset, Mode and IsOn, but the counts are 1 and 1: the block's switch is in neither.
    EXPECT_EQ (pos->_num_float_params, 1);
    EXPECT_EQ (pos->_num_other_params, 1);
    // Index 6 is ModSysSoft_1, again one place later because of POS.
    const auto soft = cfo1._factories.getReference (6) (nullptr, &model);
    EXPECT_EQ (soft->_num_float_params, 2);
    EXPECT_EQ (soft->_num_other_params, 0);
}

TEST (MapperCatalogue, ASecondInstanceAddsNothingAndBadChainNumbersAreLogged)
{
    const MapperCatalogue first;
    // Taken after the first catalogue is complete, so the second one can only repeat ids that are
    // already there.
    const auto size = ParamDescription::get_all_param_descriptions().size();
    for (const auto& def : first.blocks._all_defs)
        for (const auto& d : def->_param_defs)
            EXPECT_TRUE (ParamDescription::get_all_param_descriptions().contains (d.type_id)) << d.type_id;

    const MapperCatalogue second;
    EXPECT_EQ (ParamDescription::get_all_param_descriptions().size(), size);
    EXPECT_EQ (second.blocks._all_defs.size(), 6);

    const test::LogCapture log;
    TheBlocks blocks;
    // 0 and 4 lie just outside the valid range 1 to 3. Neither call may add a chain or fill the
    // definition of a neighbouring one.
    blocks.define_exp_bc (0);
    blocks.define_exp_bc (4);
    EXPECT_TRUE (blocks._all_defs.isEmpty());
    for (const auto& def : blocks._exp_defs)
        EXPECT_TRUE (def->_factories.isEmpty());
    int lines = 0;
    for (const auto& line : log.new_lines())
        lines += line.contains ("no expression chain") ? 1 : 0;
    EXPECT_EQ (lines, 2);
}

TEST (MapperCatalogue, ThePositionBlockStaysAtTheHeadOfAnLfoStrip)
{
    const MapperCatalogue catalogue;
    test::StripFixture f (catalogue.blocks._cfo_defs[1]);

    // POS is appended third on purpose; it must still end up first, while the others keep the
    // order in which they were appended.
    f.append ("ModSysAmt_2");
    f.append ("ModVis_1");
    f.append ("PhiOffsetAmt");
    f.append ("ModSysJit_1");
    const juce::StringArray expected { "PhiOffsetAmt", "ModSysAmt_2", "ModVis_1", "ModSysJit_1" };
    EXPECT_EQ (f.strip_iids(), expected);
    EXPECT_EQ (test::StripFixture::sequence_iids (*f.chain), expected);

    // Tries to move the head away and to move each other block onto its place. Every attempt must
    // leave the order unchanged.
    for (int other = 1; other < 4; ++other)
    {
        f.strip->user_action_swap (0, other, true);
        f.strip->user_action_swap (other, 0, true);
    }
    EXPECT_EQ (f.strip_iids(), expected);

    // The move shifts blocks rather than exchanging two: ModSysAmt_2 goes from 1 to 3 and the two
    // behind it close up. An exchange would have left ModSysJit_1 ahead of ModVis_1.
    f.strip->user_action_swap (1, 3, true); // the mappers themselves move freely behind it
    EXPECT_EQ (f.strip_iids(), juce::StringArray ({ "PhiOffsetAmt", "ModVis_1", "ModSysJit_1", "ModSysAmt_2" }));
}

} // namespace
} // namespace tlvn
