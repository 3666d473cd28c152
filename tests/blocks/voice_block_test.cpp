/*
 * Checks what blocks have in common: their stored identity, modulated parameter values, defaults,
 * properties, presets and their entry in the model's registry. Most tests use a strip fixture,
 * which brings the parameters, the value tree that holds block properties and the undo manager.
 * Parameter values are set as 0 to 1 and read back in the parameter's own range. Several tests go
 * through their steps in order, each relying on the value or offset the one before left behind.
 */
#include "blocks/voice_block.h"
#include "support/log_capture.h"
#include "support/test_blocks.h"
#include "params/voice.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace voice_block_test
{

using test::GainTestBlock;
using test::PassBlock;
using test::PropBlock;
using test::StripFixture;

// Joins the four names into one string, so a single comparison covers them all and a failure shows
// which one is off.
juce::String names (const BlockBase& b)
{
    return b._iid + "|" + b._tid + "|" + b._name + "|" + b._short_name;
}

TEST (BlockBase, ReadsItsStoredIdentityWithFallbacks)
{
    // With nothing but an iid stored, type, name and short name all take its text, while the
    // instance stays 0 and the uid empty.
    juce::ValueTree only_iid (ID::BLOCK_VT);
    only_iid.setProperty (ID::BLOCK_IID, "X_1", nullptr);
    const BlockBase a (only_iid);
    EXPECT_EQ (names (a), "X_1|X_1|X_1|X_1");
    EXPECT_EQ (a._instance, 0);
    EXPECT_TRUE (a._uid.isEmpty());

    // Without an iid the fallback text INVALID reaches the other three names by the same route.
    const BlockBase empty ((juce::ValueTree (ID::BLOCK_VT)));
    EXPECT_EQ (names (empty), "INVALID|INVALID|INVALID|INVALID");

    // A name without short name lends it; a stored form reads back whole.
    BlockBase full;
    full._iid = "GainBlock_2", full._tid = "GainBlock", full._name = "GAIN", full._short_name = "Gain";
    full._instance = 2;
    auto node = full.to_value_tree();
    const BlockBase back (node);
    EXPECT_EQ (names (back), "GainBlock_2|GainBlock|GAIN|Gain");
    EXPECT_EQ (back._instance, 2);
    // The short name now falls back to the name, GAIN, and not to the type or iid. Editing node is
    // harmless to back, whose names were checked above.
    node.removeProperty (ID::SHORT_NAME, nullptr);
    EXPECT_EQ (BlockBase (node)._short_name, "GAIN");
}

TEST (VoiceBlock, ModulatedValuesAddTheirVoicesOffsetWithinTheRange)
{
    StripFixture f;
    auto& gain = f.block<GainTestBlock> ("GainTest_1");
    auto param = f.param ("fx1_GainTest_1_Gain");
    ASSERT_NE (param, nullptr);
    ASSERT_EQ (gain._params[0], param);

    f.set_01 ("fx1_GainTest_1_Gain", 0.9f);
    // Gain runs linearly from 0 to 4, so 0.9 reads as 3.6 while there is no offset.
    EXPECT_NEAR (gain.get_modulated_value (0), 3.6f, 1e-5f);

    // 0.9 + 0.3 is limited to the top of the range, globally and per voice.
    param->modulated_value._agg_sum.store (0.3f);
    EXPECT_NEAR (gain.get_modulated_value (0), 4.0f, 1e-5f);

    Voice voice;
    // The index selects which stored voice offset applies to this voice.
    voice._index = 2;
    param->AT_store_voice_offset (2, 0.3f);
    EXPECT_NEAR (gain.get_modulated_value (0, &voice), 4.0f, 1e-5f);
    // Storing replaces the earlier 0.3 instead of adding to it, and the voice's offset is used in
    // place of the global one: 0.9 - 0.4 = 0.5, which reads as 2.0. With the global 0.3 the result
    // would have been 4.0.
    param->AT_store_voice_offset (2, -0.4f);
    EXPECT_NEAR (gain.get_modulated_value (0, &voice), 2.0f, 1e-5f);

    // A voice beyond the stored offsets sees none; a null voice sees the global offset.
    Voice far;
    far._index = 99;
    // 3.6 is the plain value: an index out of reach does not fall back to the global 0.3 either,
    // which would give 4.0.
    EXPECT_NEAR (gain.get_modulated_value (0, &far), 3.6f, 1e-5f);
    EXPECT_NEAR (gain.get_modulated_value (0, nullptr), 4.0f, 1e-5f);

    // A block of a voice reads its own voice's offset without being told.
    gain._voice = &voice;
    EXPECT_NEAR (gain.get_modulated_value (0), 2.0f, 1e-5f);
    // Must be cleared before the next check, which would otherwise read voice 2's offset instead
    // of the global one.
    gain._voice = nullptr;

    // The modulation scale weighs the offset.
    param->description.mod_scale = 0.5f;
    // 0.9 + 0.5 * -0.5 = 0.65, which reads as 2.6. Unscaled, the offset would give 0.4 and 1.6.
    param->modulated_value._agg_sum.store (-0.5f);
    EXPECT_NEAR (gain.get_modulated_value (0), 2.6f, 1e-5f);

    // Indices without a parameter read 0.
    EXPECT_EQ (gain.get_modulated_value (1), 0.0f);
    EXPECT_EQ (gain.get_modulated_value (-1), 0.0f);
}

TEST (VoiceBlock, DefaultsResetParametersSwitchAndPropertiesAndSkipEmptyEntries)
{
    StripFixture f;
    // A block whose second parameter id is unknown keeps an empty entry at its place.
    PassBlock odd ("fx1_Pass_1", "Pass_1", "Pass", "PASS", "Pass", 1, 0, {}, nullptr, "fx1_Pass_1_IsOn",
                   { "fx1_Pass_1_Amt", "fx1_nothing_here" }, { "fx1_GainTest_1_Gain" }, &f.block_model);
    // Two float ids and one other id make three entries. The empty one is kept so that the index
    // of a parameter still matches its place in the id lists; code that walks _params has to
    // expect nullptr.
    ASSERT_EQ (odd._params.size(), 3u);
    EXPECT_EQ (odd._params[1], nullptr);
    EXPECT_EQ (odd._num_float_params, 2);
    EXPECT_EQ (odd._num_other_params, 1);
    // One ramp for each float id, including the one without a parameter, so ramps and float
    // parameters share their indices.
    EXPECT_EQ (odd._param_ramps.size(), 2u);

    // All three values are moved off their defaults first, so the reset can be seen. The gain
    // belongs to another block's id but is listed here, and so is reset with the rest.
    f.set_01 ("fx1_Pass_1_Amt", 0.9f);
    f.set_01 ("fx1_Pass_1_IsOn", 0.0f);
    f.set_01 ("fx1_GainTest_1_Gain", 1.0f);
    odd.set_to_default_values();
    EXPECT_FLOAT_EQ (f.param ("fx1_Pass_1_Amt")->value->get_value_01(), 0.25f);
    EXPECT_FLOAT_EQ (f.param ("fx1_Pass_1_IsOn")->value->get_value_01(), 1.0f);
    EXPECT_FLOAT_EQ (f.param ("fx1_GainTest_1_Gain")->value->get_value_01(), 0.25f);

    auto& prop = f.block<PropBlock> ("PropBlock");
    prop.set_property ("coeffs", "trained");
    EXPECT_EQ (prop.get_property ("coeffs").toString(), "trained");
    prop.set_to_default_values();
    EXPECT_EQ (prop.get_property ("coeffs").toString(), "none");
}

TEST (VoiceBlock, PropertiesLiveOnTheStripUnderTheUidAndAreNeverCreated)
{
    StripFixture f;
    auto& prop = f.block<PropBlock> ("PropBlock");
    auto tree = f.strip->get_value_tree();
    // The key is the uid plus the property name. The uid carries the number 1 although the iid is
    // plain PropBlock.
    ASSERT_TRUE (tree.hasProperty ("fx1_PropBlock_1_coeffs"));

    juce::StringArray heard_by_prop, heard_by_pass;
    // Declared after the two arrays its callbacks write to, so it is destroyed before them.
    Receiver listener;
    prop._on_property_changed.connect (&listener, [&] (juce::String name) { heard_by_prop.add (name); });
    f.block ("Pass_1")._on_property_changed.connect (&listener, [&] (juce::String name) { heard_by_pass.add (name); });

    // Wrapping the change in a transaction makes it the step that undo takes back below.
    f.model.undo_manager.start_new_transaction ("edit");
    prop.set_property ("coeffs", "trained");
    f.model.undo_manager.stop_transaction();
    EXPECT_EQ (tree["fx1_PropBlock_1_coeffs"].toString(), "trained");
    EXPECT_EQ (heard_by_prop, juce::StringArray ({ "coeffs" }));
    EXPECT_TRUE (heard_by_pass.isEmpty());

    f.model.undo_manager.undo();
    EXPECT_EQ (prop.get_property ("coeffs").toString(), "none");

    // Another block's key with the same prefix text is not this block's.
    tree.setProperty ("fx1_PropBlock_10_coeffs", 1, nullptr);
    // The second "coeffs" comes from the undo, which notifies like any other change. The key
    // written just above starts with fx1_PropBlock_1 too, but its number is 10; a plain prefix
    // comparison would have added a third entry.
    EXPECT_EQ (heard_by_prop, juce::StringArray ({ "coeffs", "coeffs" }));

    // Capturing starts here because the full list of errors is compared at the end, in the order
    // of the calls that cause them.
    test::LogCapture log;
    // A misspelt name must not create a property: the write is dropped, the read gives a void
    // value, and each logs one error.
    prop.set_property ("weights", 3);
    EXPECT_FALSE (tree.hasProperty ("fx1_PropBlock_1_weights"));
    EXPECT_TRUE (prop.get_property ("weights").isVoid());

    // A block with neither strip nor model. Its property calls do nothing but log, and the
    // parameter name comes back without chain or block in front.
    PassBlock loose ("fx1_Loose_1", "Loose_1", "Loose", "LOOSE", "Loose", 1, 0, {}, nullptr, {}, {}, {}, nullptr);
    loose.set_property ("coeffs", 1);
    EXPECT_TRUE (loose.get_property ("coeffs").isVoid());
    EXPECT_EQ (loose.get_specific_param_id ("Amt"), "Amt");

    EXPECT_EQ (log.static_errors(),
               juce::StringArray ({ "the value tree for the blockstrip cant set unknown property fx1_PropBlock_1_weights",
                                    "the value tree for the blockstrip does not know the property fx1_PropBlock_1_weights",
                                    "bss is not set for block fx1_Loose_1 when setting property coeffs",
                                    "bss is not set for block fx1_Loose_1 when reading property coeffs",
                                    "Cant make specific param id as block is not part of block chain Amt Loose_1" }));
}

TEST (VoiceBlock, PresetsLoadAsOneUndoStepAndSkipWhatTheBlockLacks)
{
    StripFixture f;
    auto& gain = f.block<GainTestBlock> ("GainTest_2");
    EXPECT_EQ (gain.get_specific_param_id ("Gain"), "fx1_GainTest_2_Gain");

    f.set_01 ("fx1_GainTest_2_Gain", 0.5f);
    const auto saved = gain.get_current_state_as_block_preset ("Loud");
    EXPECT_TRUE (saved.is_valid());
    EXPECT_EQ (saved._magic_id, 11278379);
    // Presets store values in the parameter's own range under the name without chain and block, so
    // 0.5 is saved as 2.0 and can be loaded into another instance of the block.
    EXPECT_NEAR (double (saved._named_params["Gain"]), 2.0, 1e-6);

    BlockPreset preset;
    preset._preset_name = "Mixed";
    preset._named_params.set ("Gain", 3.0);
    preset._named_params.set ("Gone", 1.0);
    auto& prop = f.block<PropBlock> ("PropBlock");
    BlockPreset with_props;
    with_props._preset_name = "P";
    with_props._properties.set ("coeffs", "loaded");
    with_props._properties.set ("unknown", 4);

    test::LogCapture log;
    // With the history emptied, the step described and undone at the end can only come from the
    // loads below.
    f.model.undo_manager.clearUndoHistory();
    // An entry without a matching parameter is logged and skipped; it does not keep the valid Gain
    // from being loaded.
    gain.set_state_from_preset (preset);
    EXPECT_NEAR (f.param ("fx1_GainTest_2_Gain")->value->get_ranged_value(), 3.0f, 1e-4f);
    EXPECT_TRUE (log.texts().contains ("ignore non existing param generic_param_id=Gone specific_param_id=fx1_GainTest_2_Gone"));

    // Beyond the range is limited to it; no number leaves the value.
    preset._named_params.set ("Gain", 99.0);
    gain.set_state_from_preset (preset);
    EXPECT_NEAR (f.param ("fx1_GainTest_2_Gain")->value->get_ranged_value(), 4.0f, 1e-4f);
    // NaN compares false with every number, so limiting to a range cannot be relied on to catch
    // it. The value must stay at the 4.0 left by the load before.
    preset._named_params.set ("Gain", std::numeric_limits<double>::quiet_NaN());
    gain.set_state_from_preset (preset);
    EXPECT_NEAR (f.param ("fx1_GainTest_2_Gain")->value->get_ranged_value(), 4.0f, 1e-4f);

    prop.set_state_from_preset (with_props);
    EXPECT_EQ (prop.get_property ("coeffs").toString(), "loaded");
    EXPECT_FALSE (f.strip->get_value_tree().hasProperty ("fx1_PropBlock_1_unknown"));
    EXPECT_EQ (f.model.undo_manager.getUndoDescription(), "Set module-props for Module fx1_PropBlock_1");

    // A single undo brings back the state before the property preset.
    f.model.undo_manager.undo();
    EXPECT_EQ (prop.get_property ("coeffs").toString(), "none");
}

TEST (VoiceBlock, EntersAndLeavesTheRegistryAndStartsDark)
{
    test::TestBlockModel model;
    {
        // The blocks live in an inner scope so that the registry can be checked again once both
        // are gone, while the model still exists.
        auto a = std::make_shared<PassBlock> ("fx1_Pass_1", "Pass_1", "Pass", "PASS", "Pass", 1, 0, "", nullptr, "",
                                              juce::StringArray(), juce::StringArray(), &model);
        auto b = std::make_shared<PassBlock> ("fx1_Pass_2", "Pass_2", "Pass", "PASS", "Pass", 2, 0, "", nullptr, "",
                                              juce::StringArray(), juce::StringArray(), &model);
        EXPECT_EQ (model.block_registry->size(), 2);
        // The block is already listed from its construction; adding it again must not make a
        // second entry that would remain after the block is destroyed.
        model.block_registry->add (a.get()); // listed once only
        EXPECT_EQ (model.block_registry->size(), 2);
        EXPECT_TRUE (model.block_registry->has_block_with_iid ("Pass_2"));
        // The lookup compares whole iids, so the type name Pass matches neither Pass_1 nor Pass_2.
        EXPECT_FALSE (model.block_registry->has_block_with_iid ("Pass"));
        EXPECT_EQ (a->_samples_since_over.load(), 100000);
        EXPECT_EQ (a->_scratch->length, 32);
        // The rate of -1 can't be taken for a real one: the block has only been constructed so
        // far.
        EXPECT_EQ (a->_sample_rate, -1.0);
        EXPECT_TRUE (a->_on_off_ramp.jump_next);
        a.reset();
        EXPECT_FALSE (model.block_registry->has_block_with_iid ("Pass_1"));
    }
    // Nothing was removed by hand: destroying a block takes it out of the registry, so no pointer
    // to a dead block is left.
    EXPECT_EQ (model.block_registry->size(), 0);
}

} // namespace
} // namespace tlvn
