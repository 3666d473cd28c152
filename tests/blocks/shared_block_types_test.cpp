// The constants of the block types that several chains offer, and how the product's catalogues
// register them. These become "BLOCK_NAME", "SHORT_NAME", "BLOCK_TID", host parameter ids and
// host names stored in presets and host projects: they must never drift.

#include "blocks/am_block.h"
#include "blocks/asym_drive_block.h"
#include "blocks/comb_filter_block.h"
#include "blocks/crush_block.h"
#include "blocks/diffusor_block.h"
#include "blocks/ens60_chorus_block.h"
#include "blocks/eq_block.h"
#include "blocks/gain_block.h"
#include "blocks/magic_eq_block.h"
#include "blocks/multi_band_compressor_block.h"
#include "blocks/orb_mod_block.h"
#include "blocks/reso_block.h"
#include "blocks/rm_block.h"
#include "blocks/saturation_block.h"
#include "blocks/the_blocks.h"
#include "support/test_block_model.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tlvn
{
namespace shared_block_types_test
{

// Pairs what a block type says of itself through its static functions with what a catalogue has to
// do when it offers that type. The first test reads info and table; the second reads info, prefix
// and counts.
struct SharedType
{
    BlockTypeInfo info;
    juce::Array<ParamDef> table;
    const char* prefix; // the version prefix every catalogue registers the type with
    // Held as strings because the instance count is turned into a juce::String and looked up with
    // contains().
    juce::StringArray counts; // the instance counts a catalogue may give
};

// Asks the type's static functions, so no block has to be built to learn its constants. Unless
// told otherwise, a type must be offered exactly twice in each chain that has it.
template <typename T>
SharedType shared_type (const char* prefix, juce::StringArray counts = { "2" })
{
    return { T::get_block_type_info(), T::get_float_param_defs(), prefix, counts };
}

// One hand-typed row. The two arrays are compared as whole StringArrays, so the order of their
// names counts as well as the names.
struct Expected
{
    const char *name, *short_name, *type_id, *description;
    juce::StringArray switches;
    juce::StringArray properties;
};

// Keyed by type id so that both tests can look a type up from a row or from a block. emplace keeps
// the first entry of a duplicate id, so two types sharing an id would shrink the map and fail the
// size check in the first test.
std::map<juce::String, SharedType> shared_types()
{
    std::map<juce::String, SharedType> types;
    // The three modulators accept two or three instances per chain; the others must come in twos.
    // A new shared type needs an entry here and a row in the first test.
    for (auto t : { shared_type<DiffusorBlock> (""), shared_type<Ens60ChorusBlock> (""), shared_type<GainBlock> (""),
                    shared_type<MultiBandCompressorBlock> ("z02_01"), shared_type<EQBlock> ("z02_01"),
                    shared_type<MagicEqBlock> ("z04_03"), shared_type<CombFilterBlock> (""),
                    shared_type<ResoBlock> ("z03_00"), shared_type<AsymDriveBlock> (""), shared_type<CrushBlock> (""),
                    shared_type<SaturationBlock> ("z03_01"), shared_type<OrbModBlock> ("", { "2", "3" }),
                    shared_type<AMBlock> ("", { "2", "3" }), shared_type<RMBlock> ("", { "2", "3" }) })
        types.emplace (t.info.type_id, t);
    return types;
}

TEST (SharedBlockTypes, ConstantsOfEveryType)
{
    const Expected rows[] = {
        { "SWEET", "Sweet", "Diffuser", "This adds some sweetness. Too much can cause stomach ache.", {}, {} },
        { "E-60 CHORUS", "E-60", "E60Chorus", "Emulation of an iconic ensemble effect.", { "Mode" }, {} },
        { "GAIN", "Gain", "GainBlock", "A utility to change gain and pan of the signal.", {}, {} },
        { "MBC", "Mbc", "MbcBlock", "A coloring multi-band compressor for sound design.", { "use_low", "use_high" }, {} },
        { "EQ", "Eq", "EQBlock", "A simple 3-band EQ.", {}, {} },
        { "SMART EQ", "Smart EQ", "MagicEq", "A smart EQ for the everday tasks.", {}, {} },
        { "COMB", "COMB", "CombFil", "Comb filter.", { "Mode" }, {} },
        { "RESONATOR", "Reso", "ResoBlock", "A trainable resonator.", {}, { "coeffs_L", "coeffs_R" } },
        { "ASYM", "ASym", "AsymDrive", "This is an asymmetric distortion effect.", {}, {} },
        { "CRUSH", "Crush", "CrushBlock", "Bitcrusher on amplitude or phase of the signal.", {}, {} },
        { "SATURATOR", "SATURAT", "Saturate", "This is saturation effect.", { "Type" }, {} },
        { "ORBIT", "ORBIT", "OrbMod", "Orbit Modulation - this is a new, non-linear modulation synthesis technique.",
          { "Mode" }, {} },
        { "AM", "AM", "AmpMod", "Amplitude modulation.", {}, {} },
        { "RM", "RM", "RingMod", "Classical and not so classical ring modulation.", { "Mode" }, {} },
    };

    const auto types = shared_types();
    // With equal sizes and each row found in the map, the rows and the types match one to one. A
    // type added on one side alone stops the test here.
    ASSERT_EQ (types.size(), std::size (rows));
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.type_id);
        const auto found = types.find (row.type_id);
        ASSERT_NE (found, types.end());
        const auto& info = found->second.info;
        EXPECT_EQ (info.name, row.name);
        EXPECT_EQ (info.short_name, row.short_name);
        EXPECT_EQ (info.description, row.description);
        juce::StringArray switches;
        // The names may hold empty entries, which are left out before comparing. The compressor,
        // for example, must come down to use_low and use_high.
        for (const auto& s : info.non_float_names)
            if (s.isNotEmpty())
                switches.add (s);
        EXPECT_EQ (switches, row.switches);

        // Every switch is a parameter of the type's own table.
        juce::StringArray table_ids;
        // The ids in a type's own table are bare names such as "Mode"; prefix, chain and instance
        // are added when a chain registers the type.
        for (const auto& d : found->second.table)
            table_ids.add (d.type_id);
        for (const auto& s : switches)
            EXPECT_TRUE (table_ids.contains (s)) << s;

        juce::StringArray properties;
        // Default properties are declared by name with a void value, so the chain knows the key
        // before anything is stored under it. Of these types the resonator alone declares some,
        // coeffs_L and coeffs_R.
        for (const auto& p : info.default_properties)
        {
            properties.add (p.name.toString());
            EXPECT_TRUE (p.value.isVoid()) << p.name.toString();
        }
        EXPECT_EQ (properties, row.properties);
    }
}

// Wherever a catalogue offers one of these types, it registers it numbered, with sort order 0 and
// the type's own prefix.
TEST (SharedBlockTypes, EveryCatalogueRegistersThemAlike)
{
    TheBlocks blocks;
    blocks.define_midi_bc();
    blocks.define_osc_bc (1);
    blocks.define_filter_bc();
    blocks.define_fx_bc (1);

    const auto types = shared_types();
    // Declared outside the loops so that it outlives each block the factories make with it.
    test::TestBlockModel model;
    // Collected over all chains, unlike counts, which starts afresh for each chain.
    std::set<juce::String> seen;
    for (const auto& def : blocks._all_defs)
    {
        SCOPED_TRACE (def->_id.toStdString());
        std::map<juce::String, int> counts;
        for (const auto& factory : def->_factories)
        {
            const auto block = factory (nullptr, &model);
            ASSERT_NE (block, nullptr);
            // Types that are not in the shared list, such as ShimmerFx, are skipped here.
            const auto found = types.find (block->_tid);
            if (found == types.end())
                continue;
            SCOPED_TRACE (block->_iid.toStdString());
            const auto& type = found->second;
            // Numbering starts at 1 in each chain and follows factory order: the second GainBlock
            // factory of a chain gives n = 2 and must make "GainBlock_2".
            const int n = ++counts[block->_tid];
            EXPECT_EQ (block->_iid, block->_tid + "_" + juce::String (n));
            EXPECT_EQ (block->_instance, n);
            EXPECT_EQ (block->_sort_order, 0);
            EXPECT_EQ (block->_version_prefix, type.prefix);
            EXPECT_EQ (block->_name, type.info.name);
            EXPECT_EQ (block->_description, type.info.description);
            // The on/off switch is registered by the chain and carries the type's prefix. In a
            // chain with id osc1, "z03_01" and "Saturate_1" give "z03_01_osc1_Saturate_1_IsOn"; an
            // empty prefix leaves no leading underscore.
            const auto on_id = BlockBase::make_specific_param_id (type.prefix, def->_id, block->_iid, "IsOn");
            bool has_on = false;
            for (const auto& d : def->_param_defs)
                has_on = has_on || d.type_id == on_id;
            EXPECT_TRUE (has_on) << on_id;
            for (const auto& property : type.info.default_properties) // the resonator's coefficients
            {
                // The key is built from the block's uid, which has no version prefix, so the
                // resonator's in the filter chain is "fil_ResoBlock_1_coeffs_L".
                const juce::Identifier name (block->_uid + "_" + property.name.toString());
                // Presence is checked apart from the value, because a juce::NamedValueSet also
                // answers a missing name with a void value.
                EXPECT_TRUE (def->_default_properties.contains (name)) << name.toString();
                EXPECT_TRUE (def->_default_properties[name].isVoid()) << name.toString();
            }
            seen.insert (block->_tid);
        }
        // A chain need not offer every type: counts holds just the ones met here, and their totals
        // must be among the allowed numbers.
        for (const auto& [tid, count] : counts)
            EXPECT_TRUE (types.at (tid).counts.contains (juce::String (count))) << tid << " x" << count;
    }
    EXPECT_EQ (seen.size(), types.size()); // every shared type is offered somewhere
}

} // namespace
} // namespace tlvn
