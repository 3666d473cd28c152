// The registrations several chains share: the same type registers the same way in every chain,
// its ids differing only by the chain and the prefix the chain passes.

#include "blocks/gain_block.h"
#include "blocks/saturation_block.h"
#include "blocks/shared_registrations.h"
#include "blocks/voice_block.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace shared_registrations_test
{

/** Definitions only: nothing here reaches the process-wide parameter catalogue. */
TEST (SharedRegistration, SameTypeTwoInstancesPerChainUnderTheChainsOwnIds)
{
    // The oscillator chain is given an id and a host name for its own on/off parameter, which then
    // becomes row 0 of its definitions. The effect chain is built without them, yet its first
    // block row still stands at index 1.
    BlockChainDef osc ("OSC1", "osc1", "Osc 1", true, true, "osc1_chain_on", "OSC1 Chain On");
    BlockChainDef fx ("FX1", "fx1", "Fx 1", false, true);
    // The category is state of the chain that add() files its instances under, so it has to be set
    // before each add. The calls on the two chains are interleaved, which shows that neither
    // chain's category or numbering leaks into the other.
    osc._current_category = "DISTORT";
    SharedRegistration::add<SaturationBlock> (osc, "z03_01");
    fx._current_category = "OTHER";
    // An empty prefix gives ids that start with the chain, such as "fx1_GainBlock_1_Gain".
    SharedRegistration::add<GainBlock> (fx, {});
    osc._current_category = "OTHER";
    SharedRegistration::add<GainBlock> (osc, {});

    // id, host name, default position (-1: not checked)
    struct Row
    {
        const char *id, *daw_name;
        float default_01;
    };
    // One chain switch, two saturators of four rows plus a switch, and two gains of three rows
    // plus a switch: 1 + 2 * 5 + 2 * 4 = 19. Atten keeps its own prefix z06_02 although the chain
    // passes z03_01.
    const Row osc_rows[] {
        { "osc1_chain_on", "OSC1 Chain On", 1.0f },
        { "z03_01_osc1_Saturate_1_Drive", "Osc1SATURAT1Drive", -1.0f },
        { "z03_01_osc1_Saturate_1_Wet", "Osc1SATURAT1Wet", -1.0f },
        { "z03_01_osc1_Saturate_1_Type", "Osc1SATURAT1Type", -1.0f },
        { "z06_02_osc1_Saturate_1_Atten", "Osc1SATURAT1Attenuate", -1.0f },
        { "z03_01_osc1_Saturate_1_IsOn", "Osc1SATURAT1On", 1.0f },
        { "z03_01_osc1_Saturate_2_Drive", "Osc1SATURAT2Drive", -1.0f },
        { "z03_01_osc1_Saturate_2_Wet", "Osc1SATURAT2Wet", -1.0f },
        { "z03_01_osc1_Saturate_2_Type", "Osc1SATURAT2Type", -1.0f },
        { "z06_02_osc1_Saturate_2_Atten", "Osc1SATURAT2Attenuate", -1.0f },
        { "z03_01_osc1_Saturate_2_IsOn", "Osc1SATURAT2On", 1.0f },
        { "osc1_GainBlock_1_Gain", "Osc1Gain1Gain", -1.0f },
        { "osc1_GainBlock_1_Pan", "Osc1Gain1Pan", -1.0f },
        { "osc1_GainBlock_1_Wide", "Osc1Gain1Wide", -1.0f },
        { "osc1_GainBlock_1_IsOn", "Osc1Gain1On", 1.0f },
        { "osc1_GainBlock_2_Gain", "Osc1Gain2Gain", -1.0f },
        { "osc1_GainBlock_2_Pan", "Osc1Gain2Pan", -1.0f },
        { "osc1_GainBlock_2_Wide", "Osc1Gain2Wide", -1.0f },
        { "osc1_GainBlock_2_IsOn", "Osc1Gain2On", 1.0f },
    };
    // Stops before the loop, which indexes osc_rows by the chain's own size.
    ASSERT_EQ (osc._param_defs.size(), (int) std::size (osc_rows));
    for (int i = 0; i < osc._param_defs.size(); ++i)
    {
        const auto& d = osc._param_defs.getReference (i);
        const auto& row = osc_rows[i];
        EXPECT_EQ (d.type_id, row.id) << i;
        EXPECT_EQ (d.daw_name, row.daw_name) << i;
        if (row.default_01 >= 0.0f)
            EXPECT_EQ (d.default_01, row.default_01) << row.id;
        EXPECT_EQ (d.section, "OSC1") << row.id;
    }
    // One entry per instance, not per type, so that a category can be found by the same index as
    // its factory.
    EXPECT_EQ (osc._categories, juce::StringArray ({ "DISTORT", "DISTORT", "OTHER", "OTHER" }));
    EXPECT_EQ (fx._categories, juce::StringArray ({ "OTHER", "OTHER" }));
    // Rows 1 to 3 are the first gain's parameters and row 4 is its switch.
    EXPECT_EQ (fx._param_defs.getReference (1).type_id, "fx1_GainBlock_1_Gain");
    EXPECT_EQ (fx._param_defs.getReference (4).daw_name, "Fx1Gain1On");

    // Every block made carries its number, sort order 0 and the chain's prefix; the type's
    // switch stands after its float rows.
    ASSERT_EQ (osc._factories.size(), 4);
    // Factories 0 and 1 make the saturators, 2 and 3 the gains; index 3 therefore gives the second
    // gain, whose prefix is empty.
    const struct
    {
        int factory;
        const char *iid, *prefix;
        int instance;
    } made[] { { 0, "Saturate_1", "z03_01", 1 }, { 1, "Saturate_2", "z03_01", 2 }, { 3, "GainBlock_2", "", 2 } };
    for (const auto& m : made)
    {
        const auto block = osc._factories[m.factory] (nullptr, nullptr);
        EXPECT_EQ (block->_iid, m.iid);
        EXPECT_EQ (block->_version_prefix, m.prefix) << m.iid;
        EXPECT_EQ (block->_instance, m.instance) << m.iid;
        EXPECT_EQ (block->_sort_order, 0) << m.iid;
    }
    const auto saturator = osc._factories[0] (nullptr, nullptr);
    // Drive, Wet and Atten are floats and Type is the switch. The IsOn row belongs to the chain's
    // definitions and is in neither count, hence 4 parameters here against 5 registered rows.
    EXPECT_EQ (saturator->_num_float_params, 3);
    EXPECT_EQ (saturator->_num_other_params, 1);
}

} // namespace
} // namespace tlvn
