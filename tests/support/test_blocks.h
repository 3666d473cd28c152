#pragma once

#include "blocks/block_chain.h"
#include "blocks/block_chain_def.h"
#include "blocks/block_strip_state.h"
#include "blocks/voice_block.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "state/ids.h"
#include "support/model_fixture.h"
#include "support/test_block_model.h"

#include <atomic>
#include <memory>

namespace tlvn::test
{

/** A block that passes its input and counts what the chain calls. */
struct PassBlock : VoiceBlock
{
    using VoiceBlock::VoiceBlock;

    static BlockTypeInfo get_block_type_info()
    {
        return { "PASS", "Pass", "Pass", "Passes its input.", {}, {} };
    }

    static juce::Array<ParamDef> get_float_param_defs()
    {
        return { ParamDef ("Amt", "AMT", "Amount").with_default_01 (0.25f) };
    }

    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }

    void _process (StereoBuffer&, int) override { ++processed; }
    void _reset_audio() override { ++resets; }
    void _init() override { ++inits; }
    void _on_note_on (float p) override { last_note_pitch = pitch = p; }
    void _update_pitch (float hz) override
    {
        pitch = hz;
        ++pitch_calls;
    }
    void on_render_subblock_start (Voice*, int n) override { subblock_samples += n; }
    void on_render_subblock_end (Voice*, int n) override { subblock_samples += n; }

    std::atomic<int> processed { 0 };
    std::atomic<int> resets { 0 };
    std::atomic<int> subblock_samples { 0 };
    int inits = 0;
    float last_note_pitch = 0.0f;
    /** The pitch the block plays: its note-on's, then the chain's. */
    float pitch = 0.0f;
    int pitch_calls = 0;
};

/** Multiplies by its (modulated) gain, 0..4 with 1 at the default; maps values the same way. */
struct GainTestBlock : PassBlock
{
    using PassBlock::PassBlock;

    static BlockTypeInfo get_block_type_info()
    {
        return { "GAIN", "Gain", "GainTest", "Scales the signal.", {}, {} };
    }

    static juce::Array<ParamDef> get_float_param_defs()
    {
        return { ParamDef ("Gain", "GAIN", "Gain").with_range (0.0f, 4.0f).with_default_01 (0.25f) };
    }

    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }

    void _process (StereoBuffer& buffer, int n) override
    {
        PassBlock::_process (buffer, n);
        const float gain = get_modulated_value (0);
        for (int i = 0; i < n; ++i)
        {
            buffer.left()[i] *= gain;
            buffer.right()[i] *= gain;
        }
    }

    float map (Voice* voice, float value) override { return value * get_modulated_value (0, voice); }
};

/** A block with a declared property. */
struct PropBlock : PassBlock
{
    using PassBlock::PassBlock;

    static BlockTypeInfo get_block_type_info()
    {
        juce::NamedValueSet properties;
        properties.set ("coeffs", "none");
        return { "PROP", "Prop", "PropBlock", "Keeps a property.", {}, properties };
    }

    juce::NamedValueSet get_default_properties() const override { return get_block_type_info().default_properties; }
};

/** Registers a pass-through type of its own name with the sort order. */
inline void add_sorted_pass_type (BlockChainDef& def, const juce::String& type_id, int sort_order,
                                  BlockNumbering numbering = BlockNumbering::numbered)
{
    def.add_block_type ({ type_id.toUpperCase(), type_id, type_id, "Sorted.", {}, {} }, PassBlock::get_float_param_defs(), 1,
                        {}, numbering, sort_order, [] (const BlockArgs& a) -> std::shared_ptr<VoiceBlock> {
                            return std::make_shared<PassBlock> (a.uid, a.iid, a.tid, a.name, a.short_name, a.instance,
                                                                a.sort_order, a.description, a.voice, a.on_param_id,
                                                                a.float_param_ids, a.other_param_ids, a.model);
                        });
}

/** The test chain "fx1": eight pass blocks (Pass_1 ..), two gain blocks, one block with a
    property; with `with_sorted`, also blocks of sort orders 5, 3, 7, the end group and the
    front group. Its parameters are in the catalogue once this returns. */
inline std::shared_ptr<BlockChainDef> make_test_chain_def (bool with_sorted = false, bool on_by_default = true)
{
    auto def = std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1", on_by_default, true);
    def->_current_category = "UTIL";
    def->add<PassBlock> (8, {});
    def->add<GainTestBlock> (2, {});
    def->add<PropBlock> (1, {});
    if (with_sorted)
    {
        def->_current_category = "SORTED";
        add_sorted_pass_type (*def, "S5", 5);
        add_sorted_pass_type (*def, "S3", 3);
        add_sorted_pass_type (*def, "S7", 7);
        add_sorted_pass_type (*def, "End", BlockStripState::sort_order_after_all);
        add_sorted_pass_type (*def, "Front", BlockChainDef::single_sort_order, BlockNumbering::single);
    }
    def->add_all_param_defs();
    return def;
}

/** A state with one block strip "fx1" attached, its first (reference) chain at 48 kHz, the
    model's real undo manager, parameter registry and lock. */
struct StripFixture
{
    explicit StripFixture (bool with_sorted = false)
        : StripFixture (make_test_chain_def (with_sorted))
    {
    }

    /** The same over a chain definition of the test's own, whose parameters are in the catalogue. */
    explicit StripFixture (std::shared_ptr<BlockChainDef> definition)
        : def (std::move (definition))
    {
        block_model.modulations = std::make_shared<RecordingModulationRemover>();
        strip = std::make_shared<BlockStripState> ("fx1", model.lock, &model.undo_manager, &block_model);
        for (const auto& property : def->_default_properties)
            strip->get_value_tree().setProperty (property.name, property.value, nullptr);
        model.state->attach_part (strip.get());
        // The catalogue keeps the first description of an id for the whole process, and an
        // instance built earlier in it registered the product's chain of this id ("fx1_on" off by
        // default): the test chain starts at its own definition's values all the same.
        for (const auto& definition : def->_param_defs)
            if (auto p = param (definition.type_id); p != nullptr && p->value->get_value_01() != definition.default_01)
                p->value->set_value_01_wo_um (definition.default_01);
        chain = def->create_block_chain (*strip, nullptr, &block_model);
        chain->set_sample_rate (48000.0);
        model.undo_manager.clearUndoHistory();
    }

    template <typename T = PassBlock>
    T& block (const juce::String& iid) const
    {
        auto found = std::dynamic_pointer_cast<T> (chain->find_pooled_block (iid));
        jassert (found != nullptr);
        return *found;
    }

    BlockBase identity (const juce::String& iid) const { return *chain->find_pooled_block (iid); }

    juce::ValueTree append (const juce::String& iid) { return strip->user_action_append_block (identity (iid)); }

    juce::StringArray strip_iids() const
    {
        juce::StringArray iids;
        for (const auto& child : strip->get_value_tree())
            iids.add (child[ID::BLOCK_IID].toString());
        return iids;
    }

    static juce::StringArray sequence_iids (const BlockChain& c)
    {
        juce::StringArray iids;
        for (auto* b : c.get_latest_sequence()->_blocks)
            iids.add (b->_iid);
        return iids;
    }

    std::shared_ptr<PluginParam> param (const juce::String& id) const { return model.registry->get_param (id); }

    void set_01 (const juce::String& id, float value_01) const { param (id)->value->set_value_01_wo_um (value_01); }

    std::shared_ptr<BlockChainDef> def;
    ModelFixture model;
    TestBlockModel block_model { model.registry.get(), &model.undo_manager };
    std::shared_ptr<BlockStripState> strip;
    std::shared_ptr<BlockChain> chain;
};

} // namespace tlvn::test
