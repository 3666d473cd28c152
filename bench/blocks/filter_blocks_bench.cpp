// The voice filter blocks, stereo, 48 kHz in 32-sample calls with real parameters: the lowpass
// in each circuit and while switching (two circuits running), the multimode filter in each
// routing, the comb in both modes, the resonator (16 and 32 modes, Reso steady and gliding) and
// its training, the saturator in each curve (drive steady and gliding), the asymmetric drive,
// and an instance's worth of lowpasses (24 voices × 2). items_per_second is samples
// per second per voice (one block).

#include "../dsp/realtime_counter.h"
#include "blocks/analog_filter_block.h"
#include "blocks/asym_drive_block.h"
#include "blocks/comb_filter_block.h"
#include "blocks/mm_filter_block.h"
#include "blocks/reso_block.h"
#include "blocks/saturation_block.h"
#include "support/test_blocks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tlvn
{
namespace filter_blocks_bench
{

std::shared_ptr<BlockChainDef> make_def()
{
    auto def = std::make_shared<BlockChainDef> ("FIL", "fil", "Fil", true, true);
    def->add<AnalogFilterBlock> (2, {});
    def->add<MmFilterBlock> (2, {});
    def->add<CombFilterBlock> (2, {});
    def->add<ResoBlock> (2, "z03_00");
    def->add<SaturationBlock> (2, "z03_01");
    def->add<AsymDriveBlock> (2, {});
    def->add_all_param_defs();
    return def;
}

struct Bench
{
    Bench()
        : def (make_def())
    {
        block_model.modulations = std::make_shared<test::RecordingModulationRemover>();
        strip = std::make_shared<BlockStripState> ("fil", model.lock, &model.undo_manager, &block_model);
        for (const auto& property : def->_default_properties)
            strip->get_value_tree().setProperty (property.name, property.value, nullptr);
        model.state->attach_part (strip.get());
    }

    std::shared_ptr<BlockChain> chain()
    {
        auto c = def->create_block_chain (*strip, nullptr, &block_model);
        c->set_sample_rate (bench::rate);
        chains.push_back (c);
        return c;
    }

    void set (const juce::String& id, float value) const
    {
        const auto prefix = id.startsWith ("Reso") ? "z03_00_fil_" : id.startsWith ("Saturate") ? "z03_01_fil_" : "fil_";
        auto p = model.registry->get_param (prefix + id);
        p->value->set_value_01_wo_um (p->value->convert_to_01 (value));
    }

    std::shared_ptr<BlockChainDef> def;
    test::ModelFixture model;
    test::TestBlockModel block_model { model.registry.get(), &model.undo_manager };
    std::shared_ptr<BlockStripState> strip;
    std::vector<std::shared_ptr<BlockChain>> chains;
};

void fill_noise (juce::Random& random, StereoBuffer& io)
{
    for (int i = 0; i < bench::block; ++i)
    {
        io.left()[i] = random.nextFloat() - 0.5f;
        io.right()[i] = random.nextFloat() - 0.5f;
    }
}

/** One 32-sample call of noise per iteration; `between` runs first, outside the timing. */
template <typename Between>
void run_block (benchmark::State& state, VoiceBlock& block, Between between)
{
    StereoBuffer io (bench::block);
    juce::Random random (3);
    for (auto _ : state)
    {
        state.PauseTiming();
        between();
        state.ResumeTiming();
        fill_noise (random, io);
        block._process (io, bench::block);
        benchmark::DoNotOptimize (io.left());
    }
    bench::count_realtime (state);
}

void saturation (benchmark::State& state)
{
    Bench b;
    auto chain = b.chain();
    auto& block = *std::dynamic_pointer_cast<SaturationBlock> (chain->find_pooled_block ("Saturate_1"));
    b.set ("Saturate_1_Type", (float) state.range (0));
    b.set ("Saturate_1_Wet", 0.8f);
    block._on_note_on (220.0f);
    float drive = 2.0f;
    run_block (state, block, [&] {
        if (state.range (1) != 0 && ! block._param_ramps[SaturationBlock::drive].is_ramping())
        {
            drive = drive == 2.0f ? 4.0f : 2.0f;
            b.set ("Saturate_1_Drive", drive);
        }
    });
}
BENCHMARK (saturation)->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 0, 1 } })->ArgNames ({ "type", "gliding" });

void asym_drive (benchmark::State& state)
{
    Bench b;
    auto chain = b.chain();
    auto& block = *std::dynamic_pointer_cast<AsymDriveBlock> (chain->find_pooled_block ("AsymDrive_1"));
    b.set ("AsymDrive_1_Drive", 4.0f);
    b.set ("AsymDrive_1_Asym", 0.3f);
    block._on_note_on (220.0f);
    run_block (state, block, [] {});
}
BENCHMARK (asym_drive);

void lowpass (benchmark::State& state)
{
    Bench b;
    auto chain = b.chain();
    auto& block = *std::dynamic_pointer_cast<AnalogFilterBlock> (chain->find_pooled_block ("AnalogFil_1"));
    b.set ("AnalogFil_1_Type", (float) state.range (0));
    b.set ("AnalogFil_1_Cutoff", 1200.0f);
    b.set ("AnalogFil_1_Reso", 0.6f);
    b.set ("AnalogFil_1_Track", 0.5f);
    block._on_note_on (220.0f);
    run_block (state, block, [] {});
}
BENCHMARK (lowpass)->DenseRange (0, AnalogFilterBlock::num_circuits - 1)->ArgName ("type");

/** A switch between SIMPLE and LADDER never ends: each time one has, the other is chosen. */
void lowpass_switching (benchmark::State& state)
{
    Bench b;
    auto chain = b.chain();
    auto& block = *std::dynamic_pointer_cast<AnalogFilterBlock> (chain->find_pooled_block ("AnalogFil_1"));
    b.set ("AnalogFil_1_Cutoff", 1200.0f);
    b.set ("AnalogFil_1_Reso", 0.6f);
    block._on_note_on (220.0f);
    int type = 0;
    run_block (state, block, [&] {
        if (! block.switches[0].is_switching())
        {
            type = 1 - type;
            b.set ("AnalogFil_1_Type", (float) type);
        }
    });
}
BENCHMARK (lowpass_switching);

void multimode (benchmark::State& state)
{
    Bench b;
    auto chain = b.chain();
    auto& block = *std::dynamic_pointer_cast<MmFilterBlock> (chain->find_pooled_block ("MultiFil_1"));
    b.set ("MultiFil_1_Routing", (float) state.range (0));
    b.set ("MultiFil_1_Mode", 1.0f);
    b.set ("MultiFil_1_Cutoff", 1200.0f);
    b.set ("MultiFil_1_Reso", 0.6f);
    b.set ("MultiFil_1_Offset", 7.0f);
    block._on_note_on (220.0f);
    run_block (state, block, [] {});
}
BENCHMARK (multimode)->DenseRange (0, 2)->ArgName ("routing");

void comb (benchmark::State& state)
{
    Bench b;
    auto chain = b.chain();
    auto& block = *std::dynamic_pointer_cast<CombFilterBlock> (chain->find_pooled_block ("CombFil_1"));
    b.set ("CombFil_1_Mode", (float) state.range (0));
    b.set ("CombFil_1_Amt", 0.7f);
    b.set ("CombFil_1_FB", 0.6f);
    b.set ("CombFil_1_Damp", 8000.0f);
    block._update_pitch (220.0f);
    block._on_note_on (220.0f);
    run_block (state, block, [] {});
}
BENCHMARK (comb)->DenseRange (0, 1)->ArgName ("physis");

/** The resonator with 16 (the default bank) or 32 modes, Reso steady or gliding all the time. */
void resonator (benchmark::State& state)
{
    Bench b;
    auto chain = b.chain();
    auto& block = *std::dynamic_pointer_cast<ResoBlock> (chain->find_pooled_block ("ResoBlock_1"));
    if (state.range (0) == 32)
    {
        ModalBank::Floats ratios, gains;
        for (int i = 0; i < 32; ++i)
            ratios.add (1.0f + (float) i * 1.01f), gains.add (std::pow (0.95f, (float) i));
        const auto stored = ModalBank (ratios, gains, "32").get_as_var();
        block.set_property (ResoBlock::coeffs_left, stored);
        block.set_property (ResoBlock::coeffs_right, stored);
    }
    b.set ("ResoBlock_1_Amt", 0.7f);
    b.set ("ResoBlock_1_Reso", 0.6f);
    block._on_note_on (220.0f);
    const bool gliding = state.range (1) != 0;
    int k = 0;
    run_block (state, block, [&] {
        if (gliding && ! block._param_ramps[ResoBlock::reso_param].is_ramping())
            b.set ("ResoBlock_1_Reso", (k++ % 2) == 0 ? 0.3f : 0.9f);
    });
}
BENCHMARK (resonator)->ArgsProduct ({ { 16, 32 }, { 0, 1 } })->ArgNames ({ "modes", "gliding" });

/** Training from a 2 s, 48 kHz stereo file with a handful of partials. */
void resonator_training (benchmark::State& state)
{
    Bench b;
    auto chain = b.chain();
    auto& block = *std::dynamic_pointer_cast<ResoBlock> (chain->find_pooled_block ("ResoBlock_1"));
    const auto file = juce::File::createTempFile (".wav");
    {
        juce::AudioBuffer<float> buffer (2, 96000);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 96000; ++i)
                buffer.setSample (ch, i, 0.3f * std::sin (0.0288f * (float) (i * (ch + 1))) + 0.1f * std::sin (0.1f * (float) i));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, 96000);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (block.set_state_from_wav (file));
    file.deleteFile();
}
BENCHMARK (resonator_training)->Unit (benchmark::kMillisecond);

constexpr int voices = 24;

/** Both lowpasses of 24 voices' chains, all of one circuit, playing notes: voice by voice,
    first before second. */
std::vector<AnalogFilterBlock*> lowpasses_of_voices (Bench& b, int type)
{
    b.set ("AnalogFil_1_Type", (float) type);
    b.set ("AnalogFil_2_Type", (float) type);
    b.set ("AnalogFil_1_Cutoff", 1200.0f);
    b.set ("AnalogFil_2_Cutoff", 3000.0f);
    std::vector<AnalogFilterBlock*> blocks;
    for (int v = 0; v < voices; ++v)
    {
        auto chain = b.chain();
        for (const auto* iid : { "AnalogFil_1", "AnalogFil_2" })
        {
            auto* block = dynamic_cast<AnalogFilterBlock*> (chain->find_pooled_block (iid).get());
            block->_on_note_on (110.0f * (float) (v + 1));
            blocks.push_back (block);
        }
    }
    return blocks;
}

/** 24 voices with two lowpasses each, all of one circuit, one chunk per iteration: realtime_x
    is the instance's realtime factor for its filters. */
void lowpass_24_voices_2_instances (benchmark::State& state)
{
    Bench b;
    const auto blocks = lowpasses_of_voices (b, (int) state.range (0));
    StereoBuffer io (bench::block);
    juce::Random random (3);
    for (auto _ : state)
    {
        fill_noise (random, io);
        for (auto* block : blocks)
            block->_process (io, bench::block);
        benchmark::DoNotOptimize (io.left());
    }
    bench::count_realtime (state);
}
BENCHMARK (lowpass_24_voices_2_instances)->DenseRange (0, AnalogFilterBlock::num_circuits - 1)->ArgName ("type");

/** The same instance's worth as the synthesizer runs it: each voice with its own buffer, every
    voice's first lowpass taking its call's values and waiting, then all of them together, then
    the second lowpasses alike (circuits that cannot wait run at once). `between` runs before
    each iteration (timed: keep it cheap). */
template <typename Between>
void run_together (benchmark::State& state, const std::vector<AnalogFilterBlock*>& blocks, Between&& between)
{
    std::vector<VoiceBlock*> instances[2];
    for (size_t i = 0; i < blocks.size(); ++i)
        instances[i % 2].push_back (blocks[i]);
    std::vector<StereoBuffer> io;
    for (int v = 0; v < voices; ++v)
        io.emplace_back (bench::block);
    // Noise read from a table at moving places: drawing 24 voices' worth every time would be
    // timed too.
    juce::Random random (3);
    std::vector<float> noise (1 << 14);
    for (auto& x : noise)
        x = random.nextFloat() - 0.5f;
    size_t at = 0;
    for (auto _ : state)
    {
        between();
        for (auto& buffer : io)
        {
            at = (at + 997) % (noise.size() - 2 * bench::block);
            std::copy_n (noise.data() + at, bench::block, buffer.left());
            std::copy_n (noise.data() + at + bench::block, bench::block, buffer.right());
        }
        for (auto& blocks_of_instance : instances)
        {
            VoiceBlock* waiting[voices];
            int count = 0;
            for (int v = 0; v < voices; ++v)
                if (blocks_of_instance[(size_t) v]->AT_process_or_defer (io[(size_t) v], bench::block))
                    waiting[count++] = blocks_of_instance[(size_t) v];
            if (count > 0)
                waiting[0]->AT_run_deferred (waiting, count);
        }
        benchmark::DoNotOptimize (io[0].left());
    }
    bench::count_realtime (state);
}

void lowpass_24_voices_2_instances_together (benchmark::State& state)
{
    Bench b;
    run_together (state, lowpasses_of_voices (b, (int) state.range (0)), [] {});
}
BENCHMARK (lowpass_24_voices_2_instances_together)->DenseRange (0, AnalogFilterBlock::num_circuits - 1)->ArgName ("type");

/** The same while the Type of both instances switches between SIMPLE and LADDER without end:
    each time a switch has ended, the other circuit is chosen, so both circuits run on every
    voice all along (the newcomer settling unheard, then the crossfade). */
void lowpass_24_voices_2_instances_switching (benchmark::State& state)
{
    Bench b;
    const auto blocks = lowpasses_of_voices (b, AnalogFilterBlock::simple);
    int type = AnalogFilterBlock::simple;
    run_together (state, blocks, [&] {
        if (! blocks[0]->switches[0].is_switching())
        {
            type = type == AnalogFilterBlock::simple ? AnalogFilterBlock::ladder : AnalogFilterBlock::simple;
            b.set ("AnalogFil_1_Type", (float) type);
            b.set ("AnalogFil_2_Type", (float) type);
        }
    });
}
BENCHMARK (lowpass_24_voices_2_instances_switching);

} // namespace
} // namespace tlvn
