// A block chain's cost per audio chunk (48 kHz, 32 samples): empty, with eight pass-through
// blocks, switched off and settled, and an instance's worth of chains (24 voices with an
// oscillator and a filter chain each, plus the effect chain).

#include "../dsp/realtime_counter.h"
#include "support/test_blocks.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace tlvn
{
namespace block_chain_bench
{

std::shared_ptr<BlockChainDef> make_def (const juce::String& section, const juce::String& id, const juce::String& name)
{
    auto def = std::make_shared<BlockChainDef> (section, id, name, true, true);
    def->add<test::PassBlock> (8, {});
    def->add<test::GainTestBlock> (2, {});
    def->add_all_param_defs();
    return def;
}

/** Chains of the strips osc1, fil and fx1 over one instance's state and parameters. */
struct Bench
{
    Bench()
        : defs { make_def ("OSC1", "osc1", "Osc 1"), make_def ("FIL", "fil", "Fil"), make_def ("FX1", "fx1", "Fx 1") }
    {
        for (const auto& def : defs)
        {
            auto strip = std::make_shared<BlockStripState> (def->_id, model.lock, &model.undo_manager, &block_model);
            model.state->attach_part (strip.get());
            strips.push_back (strip);
        }
    }

    std::shared_ptr<BlockChain> chain (int strip_index)
    {
        auto c = defs[(size_t) strip_index]->create_block_chain (*strips[(size_t) strip_index], nullptr, &block_model);
        c->set_sample_rate (bench::rate);
        chains.push_back (c);
        return c;
    }

    void append (int strip_index, const juce::String& iid)
    {
        auto block = strips[(size_t) strip_index]->_reference_chain->find_pooled_block (iid);
        strips[(size_t) strip_index]->user_action_append_block (*block);
    }

    std::vector<std::shared_ptr<BlockChainDef>> defs;
    test::ModelFixture model;
    test::TestBlockModel block_model { model.registry.get(), &model.undo_manager };
    std::vector<std::shared_ptr<BlockStripState>> strips;
    std::vector<std::shared_ptr<BlockChain>> chains;
};

void fill (StereoBuffer& buffer)
{
    for (int i = 0; i < bench::block; ++i)
    {
        buffer.left()[i] = 0.25f * float (i % 7);
        buffer.right()[i] = -0.25f * float (i % 5);
    }
}

void run (benchmark::State& state, BlockChain& chain)
{
    StereoBuffer buffer (bench::block);
    fill (buffer);
    chain.on_note_on (440.0f);
    for (int i = 0; i < 400; ++i) // every ramp settled
        chain.process (buffer, bench::block, 1.0f);

    for (auto _ : state)
    {
        chain.process (buffer, bench::block, 1.0f);
        benchmark::DoNotOptimize (buffer.left()[0]);
    }
    bench::count_realtime (state);
}

void chain_empty (benchmark::State& state)
{
    Bench b;
    run (state, *b.chain (2));
}

void chain_eight_pass_blocks (benchmark::State& state)
{
    Bench b;
    auto chain = b.chain (2);
    for (int i = 1; i <= 8; ++i)
        b.append (2, "Pass_" + juce::String (i));
    run (state, *chain);
}

void chain_off_and_settled (benchmark::State& state)
{
    Bench b;
    auto chain = b.chain (2);
    for (int i = 1; i <= 8; ++i)
        b.append (2, "Pass_" + juce::String (i));
    b.model.registry->get_param ("fx1_on")->value->set_value_01_wo_um (0.0f);
    run (state, *chain);
}

void instance_of_chains (benchmark::State& state)
{
    Bench b;
    std::vector<std::shared_ptr<BlockChain>> voices;
    for (int v = 0; v < 24; ++v)
    {
        voices.push_back (b.chain (0));
        voices.push_back (b.chain (1));
    }
    auto fx = b.chain (2);
    for (int s = 0; s < 3; ++s)
    {
        b.append (s, "GainTest_1");
        b.append (s, "Pass_1");
        b.append (s, "GainTest_2");
    }

    StereoBuffer buffer (bench::block);
    for (int i = 0; i < 400; ++i)
        for (auto& c : voices)
            c->process (buffer, bench::block, 1.0f);

    for (auto _ : state)
    {
        for (auto& c : voices)
        {
            fill (buffer);
            c->process (buffer, bench::block, 1.0f);
        }
        fx->process (buffer, bench::block, 1.0f);
        benchmark::DoNotOptimize (buffer.left()[0]);
    }
    bench::count_realtime (state);
}

/** A block whose type keeps VoiceBlock's empty pitch and sub-block hooks, as most do. */
struct SilentBlock : VoiceBlock
{
    using VoiceBlock::VoiceBlock;
    static BlockTypeInfo get_block_type_info() { return { "SILENT", "Silent", "Silent", "Hooks nothing.", {}, {} }; }
    static juce::Array<ParamDef> get_float_param_defs() { return test::PassBlock::get_float_param_defs(); }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }
};

/** 24 voices' chains, each with a pool of 16 silent blocks and 2 that hear pitches, the pitch
    moving in every chunk (a bend, a glide). Argument 1 makes the silent blocks through a factory
    of their own, which the chain takes to hear pitches: every pooled block is called, as a pool
    of blocks the chain knows nothing of is. */
void gliding_pitch_over_pools (benchmark::State& state)
{
    const bool unknown = state.range (0) != 0;
    auto def = std::make_shared<BlockChainDef> ("OSC2", "osc2", "Osc 2", true, true);
    if (unknown)
        def->add_block_type (SilentBlock::get_block_type_info(), SilentBlock::get_float_param_defs(), 16, {},
                             BlockNumbering::numbered, 0, [] (const BlockArgs& a) -> std::shared_ptr<VoiceBlock> {
                                 return std::make_shared<SilentBlock> (a.uid, a.iid, a.tid, a.name, a.short_name, a.instance,
                                                                       a.sort_order, a.description, a.voice, a.on_param_id,
                                                                       a.float_param_ids, a.other_param_ids, a.model);
                             });
    else
        def->add<SilentBlock> (16, {});
    def->add<test::PassBlock> (2, {});
    def->add_all_param_defs();

    test::ModelFixture model;
    test::TestBlockModel block_model { model.registry.get(), &model.undo_manager };
    auto strip = std::make_shared<BlockStripState> (def->_id, model.lock, &model.undo_manager, &block_model);
    model.state->attach_part (strip.get());
    std::vector<std::shared_ptr<BlockChain>> voices;
    for (int v = 0; v < 24; ++v)
    {
        voices.push_back (def->create_block_chain (*strip, nullptr, &block_model));
        voices.back()->set_sample_rate (bench::rate);
    }

    float hz = 220.0f;
    for (auto _ : state)
    {
        hz = hz < 440.0f ? hz * 1.0001f : 220.0f;
        for (auto& c : voices)
            c->AT_update_pitch (hz);
        benchmark::DoNotOptimize (hz);
    }
    bench::count_realtime (state);
}

BENCHMARK (chain_empty);
BENCHMARK (chain_eight_pass_blocks);
BENCHMARK (chain_off_and_settled);
BENCHMARK (instance_of_chains);
BENCHMARK (gliding_pitch_over_pools)->ArgName ("unknown_types")->Arg (0)->Arg (1);

} // namespace
} // namespace tlvn
