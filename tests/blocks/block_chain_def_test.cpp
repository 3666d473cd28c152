/*
 * Checks how a block chain definition derives ids, host names, prefixes and parameter lists, and
 * what its factories and chains build from them. The first tests call the naming functions
 * directly. The later ones register small block types through add, then compare the definitions
 * stored in the chain with the blocks its factories make. The last tests follow live objects:
 * blocks entering and leaving the model's registry, and chains pooling them for a strip or a
 * voice. Expected ids are written out in full, so a change of scheme shows up as a failed
 * comparison.
 */
#include "blocks/block_chain_def.h"
#include "support/test_blocks.h"
#include "params/voice.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace block_chain_def_test
{

TEST (BlockIds, SchemesOfIdsAndHostNames)
{
    // The fourth argument is the default of the chain's switch, as the end of the test shows: true
    // for fil gives 1.0, false for fx gives 0.0.
    const BlockChainDef fx ("FX1", "fx1", "Fx 1", false, true);
    const BlockChainDef fil ("FIL", "fil", "Fil", true, true);
    const BlockChainDef midi ("ARP", "midi", "Midi", false, false);
    const BlockChainDef exp ("MOD", "exp1", "Exp 1", false, false);

    struct Case
    {
        const char* what;
        juce::String got, expected;
    };

    // Numbers count from 1, so index 9 of 12 gives "Diffuser_10", and a lone instance has none
    // unless forced. A host name keeps its blanks up to 12 characters: "Fil LPF 2 On" has exactly
    // 12, "Midi ARP 1 On" has 13 and becomes "MidiARP1On". The literals are split after \x9c
    // because the letters b and e that follow are hex digits and would be read as part of the
    // escape.
    const Case cases[] = {
        { "iid of one instance", BlockChainDef::make_block_iid ("TransposeBlock", 0, 1, false), "TransposeBlock" },
        { "iid forced", BlockChainDef::make_block_iid ("MidiArp", 0, 1, true), "MidiArp_1" },
        { "iid of two", BlockChainDef::make_block_iid ("GainBlock", 1, 2, false), "GainBlock_2" },
        { "iid from 10 on", BlockChainDef::make_block_iid ("Diffuser", 9, 12, false), "Diffuser_10" },
        { "uid", fx.make_block_uid ("GainBlock", 1), "fx1_GainBlock_2" },
        { "uid of a single type", fx.make_block_uid ("TransposeBlock", 0), "fx1_TransposeBlock_1" },
        { "param id with prefix", BlockBase::make_specific_param_id ("z03_00", "osc1", "RESONATOR_1", "Reso"),
          "z03_00_osc1_RESONATOR_1_Reso" },
        { "param id without prefix", BlockBase::make_specific_param_id ("", "fx1", "GainBlock_2", "Gain"),
          "fx1_GainBlock_2_Gain" },
        { "empty generic id", BlockBase::make_specific_param_id ("z03_00", "fx1", "GainBlock_2", ""), "" },
        { "12 characters keep their blanks", fil.make_daw_name ("LPF 2", "On"), "Fil LPF 2 On" },
        { "13 characters lose them", midi.make_daw_name ("ARP 1", "On"), "MidiARP1On" },
        { "blanks inside names go too", fx.make_daw_name ("Mbc 1", "Use low"), "Fx1Mbc1Uselow" },
        { "long name", exp.make_daw_name ("Amt 1", "Amt"), "Exp1Amt1Amt" },
        { "characters, not bytes: 12", fil.make_daw_name (juce::String::fromUTF8 ("\xc3\x9c" "be 1"), "On"),
          juce::String::fromUTF8 ("Fil \xc3\x9c" "be 1 On") },
        { "characters, not bytes: 13", fil.make_daw_name (juce::String::fromUTF8 ("\xc3\x9c" "ber 1"), "On"),
          juce::String::fromUTF8 ("Fil\xc3\x9c" "ber1On") },
        { "default on/off id", fil._on_param_id, "fil_on" },
        { "default on/off name", fil._on_param_name, "Fil on" },
        { "given on/off id", BlockChainDef ("OSC1", "osc1", "Osc 1", true, true, "osc1_chain_on", "OSC1 Chain On")._on_param_id,
          "osc1_chain_on" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.got, c.expected) << c.what;

    // The chain's own switch is its first definition, on by default only where asked.
    EXPECT_EQ (fil._param_defs.getReference (0).type_id, "fil_on");
    // The section is the chain's first argument, not the "fil" used in ids.
    EXPECT_EQ (fil._param_defs.getReference (0).short_name, "ON");
    EXPECT_EQ (fil._param_defs.getReference (0).section, "FIL");
    EXPECT_EQ (fil._param_defs.getReference (0).default_01, 1.0f);
    EXPECT_EQ (fx._param_defs.getReference (0).default_01, 0.0f);
}

TEST (BlockIds, VersionPrefixIsTheLaterOfRegistrationAndParameter)
{
    struct Case
    {
        const char* registration;
        const char* own;
        const char* chosen;
    };

    // The later prefix is expected on either side, so the result must not depend on the argument
    // order. The rows agree with plain text order: an empty prefix loses to a filled one, "z09"
    // follows "z06_02", and "z04_031" follows "z04_03".
    const Case cases[] = {
        { "z03_01", "z06_02", "z06_02" }, { "", "z09", "z09" },         { "z03_00", "", "z03_00" },
        { "z04_03", "z02_00", "z04_03" }, { "z03_00", "z09", "z09" },   { "", "", "" },
        { "z04_03", "z04_03", "z04_03" }, { "z04_03", "z04_031", "z04_031" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (BlockChainDef::choose_version_prefix (c.registration, c.own), c.chosen)
            << c.registration << " with " << c.own;
}

// A block type shaped like the catalogue's rows: a choice in the middle of its table, a
// parameter with a prefix of its own, an empty name among its switch names.
struct TableBlock : test::PassBlock
{
    using PassBlock::PassBlock;

    static BlockTypeInfo get_block_type_info()
    {
        // Void values are enough, as the tests look only at the names under which the properties
        // are registered.
        juce::NamedValueSet properties;
        properties.set ("coeffs_L", juce::var());
        properties.set ("coeffs_R", juce::var());
        // The list of switch names holds a repeat, an empty name and "Nope", which no row of the
        // table has. Only "Type" matches a named row, and it must count once.
        return { "SATURATOR", "SATURAT", "Saturate", "This is saturation effect.", { "Type", "", "Nope", "Type" },
                 properties };
    }

    static juce::Array<ParamDef> get_float_param_defs()
    {
        // "Type" sits second so that table order and the block's own order, floats before
        // switches, come out different. "Atten" brings a later prefix than the registrations below
        // use, and the last row has no id.
        return { ParamDef ("Drive", "DRIVE", "Drive"), ParamDef ("Type", "TYPE", "Type").as_choice ({ "A", "B", "C" }, 1),
                 ParamDef ("Wet", "WET", "Wet").with_unit ("%"),
                 ParamDef ("Atten", "ATTEN", "Attenuate").with_version_prefix ("z06_02"), ParamDef ("", "", "Nameless") };
    }

    // Both overrides return what the static functions give, so an instance and its registration
    // share one table.
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return get_block_type_info().default_properties; }
};

// Replaces only the static functions. Those are not virtual, so the overrides inherited from
// TableBlock still return TableBlock's table and properties, here and in the types derived from
// this one.
struct MidiTableBlock : TableBlock
{
    using TableBlock::TableBlock;
    static BlockTypeInfo get_block_type_info() { return { "ARP", "ARP", "MidiArp", "Arpeggiator.", {}, {} }; }
    static juce::Array<ParamDef> get_float_param_defs() { return { ParamDef ("Rate", "RATE", "Rate") }; }
};

// The short name differs from the type id, which shows where each is used: ids contain
// "AnalogFil", host names contain "LPF".
struct LowpassTableBlock : MidiTableBlock
{
    using MidiTableBlock::MidiTableBlock;
    static BlockTypeInfo get_block_type_info() { return { "LOWPASS", "LPF", "AnalogFil", "Lowpass.", {}, {} }; }
    static juce::Array<ParamDef> get_float_param_defs() { return { ParamDef ("Cutoff", "CUT", "Cutoff") }; }
};

struct ResoTableBlock : MidiTableBlock
{
    using MidiTableBlock::MidiTableBlock;
    static BlockTypeInfo get_block_type_info() { return { "RESONATOR", "Reso", "ResoBlock", "Resonator.", {}, {} }; }
    static juce::Array<ParamDef> get_float_param_defs() { return { ParamDef ("Reso", "RESO", "Reso") }; }
};

struct TransTableBlock : MidiTableBlock
{
    using MidiTableBlock::MidiTableBlock;
    static BlockTypeInfo get_block_type_info() { return { "TRANS", "Trans", "TransposeBlock", "Transpose.", {}, {} }; }
    static juce::Array<ParamDef> get_float_param_defs() { return { ParamDef ("Trans", "TRANS", "Transpose") }; }
};

// The first definition with the id, or null. The pointer leads into the chain's list, so it must
// not be used after more blocks are added.
const ParamDef* find_def (const BlockChainDef& def, const juce::String& id)
{
    for (const auto& d : def._param_defs)
        if (d.type_id == id)
            return &d;
    return nullptr;
}

TEST (BlockRegistration, IdentitiesOfTheNumberingModes)
{
    BlockChainDef midi ("ARP", "midi", "Midi", false, false);
    // One instance, yet numbered, because the numbering is forced.
    midi.add<MidiTableBlock> (1, {}, BlockNumbering::forced);
    BlockChainDef fil ("FIL", "fil", "Fil", true, true);
    fil.add<LowpassTableBlock> (2, {});
    // The two lowpass instances take factories 0 and 1, so this block is factory 2 in the table
    // below.
    fil.add<ResoTableBlock> (2, "z03_00");
    BlockChainDef osc ("OSC1", "osc1", "Osc 1", true, true, "osc1_chain_on", "OSC1 Chain On");
    osc.add<TransTableBlock> (1, {}, BlockNumbering::single);
    osc.add<LowpassTableBlock> (1, {});

    test::TestBlockModel model;
    // Makes the block without a voice. The factory index counts instances in the order of
    // registration, not block types.
    const auto make = [&] (const BlockChainDef& def, int factory) { return def._factories.getReference (factory) (nullptr, &model); };

    struct Case
    {
        const char* what;
        std::shared_ptr<VoiceBlock> block;
        const char *iid, *uid, *param_id, *host_name, *on_id, *on_name;
        int instance, sort_order;
        const char* prefix;
    };

    // A uid carries a number in every row, even where the iid and the parameter ids have none:
    // "single" gives "osc1_TransposeBlock_1" beside "osc1_TransposeBlock_Trans". Blocks without a
    // number report instance 0, and only the single one sorts at -10. Host names follow the 12
    // character rule, so "Fil LPF 1 On" keeps its blanks while "FilLPF1Cutoff" loses them.
    const Case cases[] = {
        { "forced", make (midi, 0), "MidiArp_1", "midi_MidiArp_1", "midi_MidiArp_1_Rate", "MidiARP1Rate",
          "midi_MidiArp_1_IsOn", "MidiARP1On", 1, 0, "" },
        { "numbered, first of two", make (fil, 0), "AnalogFil_1", "fil_AnalogFil_1", "fil_AnalogFil_1_Cutoff",
          "FilLPF1Cutoff", "fil_AnalogFil_1_IsOn", "Fil LPF 1 On", 1, 0, "" },
        { "numbered, second of two", make (fil, 1), "AnalogFil_2", "fil_AnalogFil_2", "fil_AnalogFil_2_Cutoff",
          "FilLPF2Cutoff", "fil_AnalogFil_2_IsOn", "Fil LPF 2 On", 2, 0, "" },
        { "with a prefix", make (fil, 2), "ResoBlock_1", "fil_ResoBlock_1", "z03_00_fil_ResoBlock_1_Reso",
          "FilReso1Reso", "z03_00_fil_ResoBlock_1_IsOn", "FilReso1On", 1, 0, "z03_00" },
        { "single", make (osc, 0), "TransposeBlock", "osc1_TransposeBlock_1", "osc1_TransposeBlock_Trans",
          "Osc1TransTranspose", "osc1_TransposeBlock_IsOn", "Osc1TransOn", 0, -10, "" },
        { "one instance, numbering not forced", make (osc, 1), "AnalogFil", "osc1_AnalogFil_1",
          "osc1_AnalogFil_Cutoff", "Osc1LPFCutoff", "osc1_AnalogFil_IsOn", "Osc 1 LPF On", 0, 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Fatal, because the lines below dereference the block.
        ASSERT_NE (c.block, nullptr);
        EXPECT_EQ (c.block->_iid, c.iid);
        EXPECT_EQ (c.block->_uid, c.uid);
        EXPECT_EQ (c.block->_instance, c.instance);
        EXPECT_EQ (c.block->_sort_order, c.sort_order);
        EXPECT_EQ (c.block->_version_prefix, c.prefix);

        // Finds the chain the block came from. All three branches are named objects of one type,
        // so this binds to the original without a copy.
        const auto& def = c.block->_tid == "MidiArp" ? midi : (c.block->_uid.startsWith ("fil") ? fil : osc);
        const auto* param = find_def (def, c.param_id);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->daw_name, c.host_name);
        const auto* on = find_def (def, c.on_id);
        ASSERT_NE (on, nullptr);
        EXPECT_EQ (on->daw_name, c.on_name);
        EXPECT_EQ (on->short_name, "ON");
        EXPECT_EQ (on->default_01, 1.0f);
        EXPECT_EQ (on->section, def._section);
        // The switch and the parameter carry the same instance name, so both belong to one block.
        EXPECT_EQ (on->extra_text, param->extra_text);
    }

    // The block lists and the instance names.
    EXPECT_EQ (find_def (osc, "osc1_TransposeBlock_Trans")->extra_text, "Trans");
    // The instance name is the short name, followed by the number only where the instance is
    // numbered.
    EXPECT_EQ (find_def (midi, "midi_MidiArp_1_Rate")->extra_text, "ARP 1");
    EXPECT_EQ (find_def (osc, "osc1_AnalogFil_Cutoff")->extra_text, "LPF");

    // Numbers from 10 on are written in full.
    BlockChainDef many ("FIL", "fil", "Fil", true, true);
    many.add<LowpassTableBlock> (10, {});
    // Index 9 is the tenth instance.
    const auto tenth = make (many, 9);
    EXPECT_EQ (tenth->_iid, "AnalogFil_10");
    EXPECT_EQ (tenth->_uid, "fil_AnalogFil_10");
    EXPECT_EQ (tenth->_instance, 10);
    EXPECT_EQ (find_def (many, "fil_AnalogFil_10_Cutoff")->extra_text, "LPF 10");
}

TEST (BlockRegistration, TableOrderSwitchesAndPrefixes)
{
    BlockChainDef osc ("OSC1", "osc1", "Osc 1", true, true);
    // The category is read at the time of add, so it has to be set before and holds for the calls
    // after it until it is changed.
    osc._current_category = "DIST";
    osc.add<TableBlock> (2, "z03_01");
    osc._current_category = "";
    osc.add<test::PassBlock> (1, {});

    // Definitions: the chain's switch, then per instance the table in table order and its switch.
    juce::StringArray ids;
    for (const auto& d : osc._param_defs)
        ids.add (d.type_id);
    // Fifteen entries: the chain's switch, six for each of the two saturators and two for the pass
    // block. "Atten" shows its own later prefix in place of "z03_01", and the nameless row keeps
    // its place with an empty id, without prefix or chain.
    EXPECT_EQ (ids, juce::StringArray ({ "osc1_on",
                                         "z03_01_osc1_Saturate_1_Drive", "z03_01_osc1_Saturate_1_Type",
                                         "z03_01_osc1_Saturate_1_Wet", "z06_02_osc1_Saturate_1_Atten", "",
                                         "z03_01_osc1_Saturate_1_IsOn",
                                         "z03_01_osc1_Saturate_2_Drive", "z03_01_osc1_Saturate_2_Type",
                                         "z03_01_osc1_Saturate_2_Wet", "z06_02_osc1_Saturate_2_Atten", "",
                                         "z03_01_osc1_Saturate_2_IsOn",
                                         "osc1_Pass_Amt", "osc1_Pass_IsOn" }));

    const auto* atten = find_def (osc, "z06_02_osc1_Saturate_1_Atten");
    // With blanks the name would be longer than 12 characters. It uses the parameter's long name;
    // "ATTEN" stays the short one.
    EXPECT_EQ (atten->daw_name, "Osc1SATURAT1Attenuate");
    EXPECT_EQ (atten->section, "OSC1");
    EXPECT_EQ (atten->extra_text, "SATURAT 1");
    EXPECT_EQ (atten->short_name, "ATTEN");
    EXPECT_EQ (find_def (osc, "z03_01_osc1_Saturate_1_Wet")->unit, "%");
    EXPECT_EQ (find_def (osc, "z03_01_osc1_Saturate_2_Type")->choices, juce::StringArray ({ "A", "B", "C" }));
    EXPECT_EQ (find_def (osc, "z03_01_osc1_Saturate_1_IsOn")->daw_name, "Osc1SATURAT1On");

    // One category per instance, not per call of add, so the list lines up with the factories.
    EXPECT_EQ (osc._categories, juce::StringArray ({ "DIST", "DIST", "" }));
    EXPECT_EQ (osc._factories.size(), 3);

    // Declared properties under each instance's uid.
    EXPECT_TRUE (osc._default_properties.contains ("osc1_Saturate_2_coeffs_L"));
    EXPECT_TRUE (osc._default_properties.contains ("osc1_Saturate_1_coeffs_R"));
    // Two properties for each of the two saturators; the pass block adds none.
    EXPECT_EQ (osc._default_properties.size(), 4);

    // The block's list: floats in table order, then the switch; the nameless row is a float with
    // an empty id.
    test::TestBlockModel model;
    const auto block = osc._factories.getReference (1) (nullptr, &model);
    // Of the five rows only "Type" is named as a switch, which leaves four floats, the nameless
    // one included. The repeated and unknown switch names add nothing to the count of one.
    EXPECT_EQ (block->_num_float_params, 4);
    EXPECT_EQ (block->_num_other_params, 1);
    EXPECT_EQ (block->_params.size(), 5u);
    EXPECT_EQ (block->_instance, 2);
    EXPECT_EQ (block->_description, "This is saturation effect.");
    EXPECT_EQ (block->_name, "SATURATOR");
    EXPECT_EQ (block->_short_name, "SATURAT");
}

TEST (BlockRegistration, ParameterListFollowsTheIdListsOnceRegistered)
{
    auto def = std::make_shared<BlockChainDef> ("OSC1", "osc1", "Osc 1", true, true);
    // A single instance without forced numbering, so the ids below read "Saturate" and not
    // "Saturate_1".
    def->add<TableBlock> (1, "z03_01");
    def->add_all_param_defs();

    test::ModelFixture fixture;
    test::TestBlockModel model (fixture.registry.get(), &fixture.undo_manager);
    const auto block = def->_factories.getReference (0) (nullptr, &model);

    juce::StringArray order;
    // A row without a registered parameter keeps its slot as a null pointer, shown here as "-".
    for (const auto& p : block->_params)
        order.add (p != nullptr ? p->description.type_id : "-");
    // Table order is Drive, Type, Wet, Atten, nameless; the switch "Type" moves behind the four
    // floats.
    EXPECT_EQ (order, juce::StringArray ({ "z03_01_osc1_Saturate_Drive", "z03_01_osc1_Saturate_Wet",
                                           "z06_02_osc1_Saturate_Atten", "-", "z03_01_osc1_Saturate_Type" }));
    // The on/off switch is held apart from the list above.
    ASSERT_NE (block->_on_param, nullptr);
    EXPECT_EQ (block->_on_param->description.type_id, "z03_01_osc1_Saturate_IsOn");
    EXPECT_EQ (block->_on_param->description.extra_text, "SATURAT");
    EXPECT_EQ (block->_on_param->value->get_value_01(), 1.0f);

    // The choice is registered as a choice; the catalogue keeps the first registration of an id.
    const auto& catalogue = ParamDescription::get_all_param_descriptions();
    EXPECT_EQ (catalogue["z03_01_osc1_Saturate_Type"].choices.size(), 3);

    // Uses the same chain id and prefix under another section, so its ids collide with the first
    // registration while its section and host names differ. The first must win.
    BlockChainDef again ("OTHER", "osc1", "Other", false, false);
    again.add<TableBlock> (1, "z03_01");
    again.add_all_param_defs();
    EXPECT_EQ (catalogue["z03_01_osc1_Saturate_Drive"].section, "OSC1");
    EXPECT_EQ (catalogue["z03_01_osc1_Saturate_Drive"].daw_name, "Osc1SATURATDrive");
}

TEST (BlockRegistration, EveryFactoryMakesItsOwnInstanceEachTime)
{
    BlockChainDef fil ("FIL", "fil", "Fil", true, true);
    fil.add<LowpassTableBlock> (3, {});
    fil.add<ResoTableBlock> (1, "z03_00");

    test::TestBlockModel model;
    Voice voice;
    // The second round shows that a factory can be called again and still gives the same identity.
    for (int round = 0; round < 2; ++round)
    {
        for (int j = 0; j < fil._factories.size(); ++j)
        {
            // The only owner, so the block is destroyed at the end of each pass and has to leave
            // the registry then.
            const auto block = fil._factories.getReference (j) (&voice, &model);
            // Factories 0 to 2 are the lowpass instances, numbered from 1; factory 3 is the
            // resonator, numbered 1 because each type counts for itself.
            EXPECT_EQ (block->_uid, j < 3 ? "fil_AnalogFil_" + juce::String (j + 1) : juce::String ("fil_ResoBlock_1"));
            EXPECT_EQ (block->_voice, &voice);
            EXPECT_EQ (block->_model, &model);
            EXPECT_TRUE (model.block_registry->contains (block.get()));
        }
    }
    EXPECT_EQ (model.block_registry->size(), 0); // every block left again
}

TEST (BlockRegistration, ChainsPoolEveryInstanceOnceAndTheFirstChainIsTheReference)
{
    auto def = test::make_test_chain_def();
    def->_current_category = "AGAIN";
    def->add<test::PassBlock> (2, {}); // the same instance ids once more: the pool keeps the first
    test::ModelFixture fixture;
    test::TestBlockModel model (fixture.registry.get(), &fixture.undo_manager);
    BlockStripState strip ("fx1", fixture.lock, &fixture.undo_manager, &model);

    // Made without a voice and as the strip's first chain, so the strip keeps it as its reference.
    const auto chain = def->create_block_chain (strip, nullptr, &model);
    ASSERT_EQ (chain->_pool.size(), 11u);
    // The categories stay in step with the pool: the repeated instances add no entry here either,
    // and "AGAIN" does not replace the first "UTIL".
    EXPECT_EQ (chain->_categories.size(), 11);
    EXPECT_EQ (chain->_categories[0], "UTIL");
    EXPECT_EQ (chain->get_fx_of_type ("Pass").size(), 8u);
    EXPECT_EQ (strip._reference_chain, chain);
    ASSERT_NE (chain->_on_param, nullptr);
    EXPECT_EQ (chain->_on_param->description.type_id, "fx1_on");

    for (const auto& block : chain->_pool)
    {
        SCOPED_TRACE (block->_iid.toStdString());
        // The cast to a reference throws if a block is of another type, which fails the test. One
        // init per block means that pooling sets each up exactly once.
        EXPECT_EQ (dynamic_cast<test::PassBlock&> (*block).inits, 1);
        EXPECT_EQ (block->_bc, chain.get());
        EXPECT_EQ (block->_bss, &strip);
        // A pooled block starts idle: not in use, its ramp at zero and no jump pending.
        EXPECT_FALSE (block->_in_use.load());
        EXPECT_EQ (block->_on_off_ramp.current, 0.0f);
        EXPECT_FALSE (block->_on_off_ramp.jump_next);
        EXPECT_TRUE (model.block_registry->contains (block.get()));
    }

    // A voice's chain gets blocks of its own and leaves the reference alone.
    Voice voice;
    const auto second = def->create_block_chain (strip, &voice, &model);
    EXPECT_EQ (strip._reference_chain, chain);
    EXPECT_NE (second->_pool[0], chain->_pool[0]);
    EXPECT_EQ (second->_pool[0]->_voice, &voice);
    // Both chains are still alive, so the registry holds 11 blocks of each.
    EXPECT_EQ (model.block_registry->size(), 22);
}

} // namespace
} // namespace tlvn
